/**
 * \defgroup qnsupp_strfunc qnsupp/strfunc.h - ODBC-style buffer copies and small text helpers.
 *
 * \details Sources: src/foundation/strfunc.cpp.
 *
 * ODBC hands text back to applications through caller buffers. The copies
 * here are the one place where that convention is carried out:
 *  - a buffer size counts characters including the terminator, so a size of
 *    n holds at most n - 1 characters of text;
 *  - the copy always terminates what it writes;
 *  - the length reported through a length pointer is the full length of the
 *    source in characters, without the terminator, whatever was copied;
 *  - the result is QN_OK (0) when the whole text was copied and
 *    QN_TRUNCATED (1, the value of SQL_SUCCESS_WITH_INFO) when it was cut
 *    or could not be copied.
 * A null source reads as the empty text. A null destination copies nothing
 * but still reports the length. A size of 0 or below writes nothing at all
 * and returns 1 (the text never fits); nothing is ever written outside
 * [destination, destination + size).
 *
 * Ownership: string_duplicate's copy belongs to the memory handle passed.
 * Threads: no state of their own; safe on any thread.
 * @{
 */
#ifndef QNSUPP_STRFUNC_H
#define QNSUPP_STRFUNC_H

#include "qnsupp/common.h"
#include "qnsupp/memory.h"

QN_BEGIN_DECLS

/**
 * \brief Bounded copy reporting a 32-bit length.
 *
 * \param[out] dst null allowed; the buffer of size characters.
 * \param[in] size characters including the terminator.
 * \param[out] len null allowed, receives the full source length.
 * \param[in] src null reads as "".
 *
 * \return 0 when the source and its terminator fitted (len < size), else 1 after writing the
 * first size - 1 characters and a terminator.
 */
QN_API int copy_str_bufferl(char *dst, int32_t size, int32_t *len, const char *src);

/**
 * \brief As copy_str_bufferl, reporting the low 16 bits of the length.
 *
 * \param[out] dst null allowed; the buffer of size characters (as copy_str_bufferl).
 * \param[in] size characters including the terminator.
 * \param[out] len null allowed, receives the low 16 bits of the full source length.
 * \param[in] src null reads as "".
 *
 * \return 0 when the source and its terminator fitted, else 1 (as copy_str_bufferl).
 */
QN_API int copy_str_buffer(char *dst, int32_t size, int16_t *len, const char *src);

/**
 * \brief As copy_str_bufferl into 16-bit units: each source byte becomes the unit of the same
 * value (0xE9 becomes 0x00E9).
 *
 * size counts units including the terminating 0 unit; len receives the source length in bytes (=
 * units).
 *
 * \param[out] dst null allowed; the buffer of size 16-bit units.
 * \param[in] size units including the terminating 0 unit.
 * \param[out] len null allowed, receives the source length in bytes (= units).
 * \param[in] src null reads as "".
 *
 * \return 0 when the source and its terminating unit fitted, else 1 (as copy_str_bufferl).
 */
QN_API int copy_nstr_bufferl(uint16_t *dst, int32_t size, int32_t *len, const char *src);

/**
 * \brief Appends src to the text in dst, which holds exactly *len characters.
 *
 * A negative *len, or one that is not below size, appends nothing (the text is left as it is) and
 * returns 1; *len still grows by the source length.
 *
 * \param[in,out] dst null allowed; the buffer of size characters holding the text.
 * \param[in] size characters including the terminator.
 * \param[in,out] len required; the current length, to which the full source length is added
 *            (16-bit, wraps).
 * \param[in] src null reads as "".
 *
 * \return 0 when everything fitted; else 1 after appending what fits and terminating in the last
 * place of the buffer.
 */
QN_API int cat_str_buffer(char *dst, int32_t size, int16_t *len, const char *src);

/**
 * \brief A copy of src (null reads as "") allocated from handle with qn_mem_alloc; released with
 * qn_mem_free or with the handle.
 *
 * Null when memory is exhausted; nothing is posted.
 *
 * \param[in] src the text to copy; null reads as "".
 * \param[in] handle the memory handle the copy comes from.
 *
 * \return the copy, the handle's, or null when memory is exhausted.
 */
QN_API char *string_duplicate(const char *src, mem_handle *handle);

/**
 * \brief 0 when a and b are equal ignoring case (toupper of each byte), else 1.
 *
 * Two nulls are equal; a null and any text (even "") are not. It does not order.
 *
 * \param[in] a null allowed.
 * \param[in] b null allowed.
 *
 * \return 0 when equal ignoring case (two nulls included), else 1.
 */
QN_API int string_compare(const char *a, const char *b);

/**
 * \brief Re-entrant tokenizer.
 *
 * Skips delimiters, returns the next token (terminated in place, the text is changed) or null
 * when only delimiters remain (then *saved is left as it was).
 *
 * \param[in,out] text the text to start on, or null to go on from *saved.
 * \param[in] delims the delimiter set (null reads as "").
 * \param[in,out] saved required, the caller's position variable.
 *
 * \return the next token, inside the caller's text, or null when only delimiters remain.
 */
QN_API char *safe_strtok(char *text, const char *delims, char **saved);

QN_END_DECLS

/** @} */

#endif /* QNSUPP_STRFUNC_H */
