/**
 * \defgroup qnsupp_trace qnsupp/trace.h - the trace log: one line of text per driver event.
 *
 * \details Sources: src/diag/trace.cpp.
 *
 * An entry is a prefix "[pid]file@line" (line at least four digits,
 * zero-filled), blanks up to column 30, ":", the body produced from a
 * format, and a line feed. The body copies every character of the format
 * except directives, which start with '%':
 * \verbatim
 *   %h, %p  pointer (void *)                       the pointer as "%p"
 *   %s      const char *                           "%p->%s", or "<NULLPTR>"
 *   %S      const char *, int (16-bit length)      counted string, below
 *   %i      int, low 16 bits, signed               "%d"
 *   %u      int, low 16 bits, unsigned             "%u"
 *   %I      int                                    "%d"
 *   %U      unsigned int                           "%u"
 *   %e      int (an ODBC return code)              "SQL_SUCCESS", ...,
 *                                                  or "UNKNOWN=%d"
 *   %*I     int32_t *                              "%p->%d", or "<NULLPTR>"
 *   %*h     void **                                "%p->%p", or "<NULLPTR>"
 *   %*S     const char *, int16_t * (length)       output string, below
 *   %*x, %x (any other character, also %%)         nothing, no argument
 * \endverbatim
 * A '%' or "%*" ending the format ends the body. Pointers are passed as
 * pointers and integers as int (16-bit values in an int), as C's default
 * argument promotions give them.
 * Counted string, length n: n = SQL_NTS gives "\"text\"{SQL_NTS}" (or
 * "\<NULL\>{SQL_NTS}" for a null pointer); n >= 0 gives the first n bytes
 * between double quotes, then "{n}" (or "\<NULL\>{n}"); any other negative n
 * gives "\"????\"{n}" without reading the text.
 * Output string, length pointer q: the text's first *q bytes (none when *q
 * <= 0) between double quotes, then "{%p->%d}" with q and *q; a null text
 * gives "\<NULLSTR\>{%p->%d}"; with q null, the text up to its terminator
 * between double quotes then "{NULL}", or "\<NULLSTR\>{NULL}" for a null text.
 *
 * Destination: for each entry the key "log_file" of section {settings} of
 * the handle's profile file is read once (the path is used whole, as long
 * as a line of the profile file can hold it), that file is opened for
 * appending (created if missing, mode 0666 less the umask), the whole
 * entry is written with one write and the file is closed. A change of the
 * setting takes effect at the next entry. The entry goes to standard error
 * instead when the setting is empty, when the file cannot be opened at once
 * (a FIFO that no process reads counts as such: the call never waits for a
 * reader), or when it is not a regular file, a FIFO or a character device.
 * No part of an entry is ever cut, whatever its length. Nothing stays open
 * between entries.
 * No failure is reported: a write that fails drops the rest of the entry.
 * Should a FIFO's reader go away during the write, the SIGPIPE this raises
 * is discarded and the process goes on.
 * Threads and processes: safe to call from several threads at once, also
 * with one profile handle shared between them (the handle is only read).
 * On a local file system each entry arrives as one whole line, also when
 * several threads or processes write to the same trace file at once.
 * Memory: an entry is formatted in memory from the system allocator; when
 * memory runs out it is written in several writes, still whole.
 * @{
 */
#ifndef QNSUPP_TRACE_H
#define QNSUPP_TRACE_H

#include <stdarg.h>

#include "qnsupp/common.h"
#include "qnsupp/registry.h"

QN_BEGIN_DECLS

/**
 * \brief Writes an entry when category shares a bit with the trace mask, through a profile handle
 * opened (default profile file) and closed around the write; writes nothing when the handle
 * cannot be made.
 *
 * The trace mask is zero and nothing changes it, so this call writes nothing; drivers that trace
 * call _log_message.
 *
 * \param[in] file source file name.
 * \param[in] line source line.
 * \param[in] category event class.
 * \param[in] format directive text (above), then its arguments.
 */
QN_API void log_message(const char *file, int line, uint32_t category, const char *format, ...);

/**
 * \brief Writes one entry unconditionally.
 *
 * \param[in] file,line file (null reads as ""), line: the source location of the prefix.
 * \param[in] category accepted, not examined.
 * \param[in] handle names the profile file whose "log_file" setting is used (null writes to
 *            standard error); it is only read, and its error_text is left as it was.
 * \param[in] format directive text, or null, which writes "\<NULL FORMAT\>" and the line feed
 *            after the ":".
 * \param[in] args positioned at the first directive argument.
 */
QN_API void _log_message(const char *file, int line, uint32_t category, profile_handle *handle,
                         const char *format, va_list args);

QN_END_DECLS

/** @} */

#endif /* QNSUPP_TRACE_H */
