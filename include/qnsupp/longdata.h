/**
 * \defgroup qnsupp_longdata qnsupp/longdata.h - long buffers: long character and binary values (value types VT_LONG_CHAR and VT_LONG_BINARY) kept in spill files.
 *
 * \details Sources: src/longdata/longdata.cpp.
 *
 * A long buffer keeps its value in a temporary spill file of its own from
 * the moment it is made: pieces are appended at the end of the file, then
 * the caller rewinds and extracts the value piece by piece into its own
 * buffers with ODBC's truncation and length rules. Nothing is kept in memory
 * beyond the caller's buffers and a read-ahead of 4 KiB per holder: every
 * append writes its bytes to the spill file before it returns, and every
 * extraction reads them from the file (or from bytes read ahead from it)
 * at the reader's own position.
 *
 * Spill files: named "%s/blob%05x%05x.tmp" from the spill directory, the
 * process id and a process-wide counter (lower-case hexadecimal, at least
 * five digits each). The directory is the setting "blob_path" read with
 * get_default (qnsupp/registry.h); an empty setting means /tmp. The file is
 * created new (never an existing file, never through a symbolic link), with
 * mode 0600 and close-on-exec; when the name exists already the next counter
 * value is taken. Its name is removed from the directory at once, so the
 * file disappears when its last stream is closed, also after a crash. A path
 * longer than QN_LONG_PATH_SIZE - 1 characters is refused, never cut.
 *
 * Ownership: a long buffer is a block of the memory handle it was allocated
 * from, with free_long_buffer as its release hook: the last qn_mem_free of
 * it (or the release of its handle) closes its stream. clone_long_buffer
 * shares it within one handle by reference count.
 * Threads: the spill-file counter is taken atomically; a buffer is used by
 * one thread at a time. A clone in another handle reads the same file but
 * keeps its own position: reads, rewinds and appends through one holder
 * never move another holder's reading.
 * Failures: nothing is posted; failures are reported by the results. A
 * byte the spill file did not take (a full file system, a write error) is
 * reported by the append that was given it; a value that lost bytes so is
 * refused by every extraction from its start, never handed out with a gap.
 * @{
 */
#ifndef QNSUPP_LONGDATA_H
#define QNSUPP_LONGDATA_H

#include <stdio.h>

#include "qnsupp/common.h"
#include "qnsupp/memory.h"
#include "qnsupp/registry.h"

QN_BEGIN_DECLS

/**
 * Size of long_buffer.path and of open_buffer's path output: a spill path
 * of at most 127 characters and its terminator.
 */
#define QN_LONG_PATH_SIZE 128
/**
 * Size of long_buffer.inline_area.
 */
#define QN_LONG_INLINE_AREA 1025

/**
 * Results of append_to_long_buffer and the extraction calls (besides QN_OK
 * and QN_TRUNCATED of qnsupp/common.h).
 */
enum {
  QN_LONG_SHORT_WRITE = -1, /**< append: refused, or the file took fewer bytes */
  QN_LONG_READ_ERROR = -1   /**< extraction: the file gave fewer bytes */
};

/**
 * A long value and its spill file. The caller may read every field and
 * owns the meaning of owner_word1, owner_word2, inline_area, is_null and
 * owner_state; the others are kept by the calls below. Buffers come only
 * from allocate_long_buffer and clone_long_buffer: the block carries the
 * library's private state (the read-ahead) after these fields.
 */
typedef struct long_buffer {
  mem_handle *memory;                    /**< the handle it was allocated from */
  int32_t owner_word1;                   /**< caller's value, copied by clone */
  int32_t owner_word2;                   /**< caller's value, copied by clone */
  int32_t position;                      /**< bytes handed out since the rewind */
  int32_t length;                        /**< total bytes appended */
  char inline_area[QN_LONG_INLINE_AREA]; /**< caller's area, copied by clone */
  int32_t is_null;                       /**< non-zero: the value is NULL (caller sets) */
  FILE *file;                            /**< the open spill file; null once closed
                                            (the calls use its descriptor, not
                                            the stream's buffer) */
  int32_t owner_state;                   /**< 0 at allocation; not copied by clone */
  int32_t sql_type;                      /**< SQL_LONGVARBINARY marks binary data */
  profile_handle *profile;               /**< where "blob_path" is read */
  char path[QN_LONG_PATH_SIZE];          /**< the spill file's name as created */
} long_buffer;

/**
 * \brief Makes an empty long buffer with a new spill file.
 *
 * \param[in] memory required; the buffer is allocated from it.
 * \param[in] word1,word2 stored as owner_word1 and owner_word2.
 * \param[in] profile null allowed (the spill directory is then /tmp).
 * \param[in] sql_type the data's SQL type (SQL_LONGVARBINARY for binary data, SQL_LONGVARCHAR for
 * text).
 *
 * \return the buffer with position, length, is_null and owner_state 0 and path set, or null when
 * memory is exhausted or no spill file could be created (nothing is left allocated then).
 */
QN_API long_buffer *allocate_long_buffer(mem_handle *memory, int32_t word1, int32_t word2,
                                         profile_handle *profile, int32_t sql_type);

/**
 * \brief The release hook of a long buffer: closes its stream (file becomes null).
 *
 * It does not release the block; qn_mem_free does, and runs this.
 *
 * \param[in,out] buffer null allowed (nothing happens); calling it twice is harmless.
 */
QN_API void free_long_buffer(long_buffer *buffer);

/**
 * \brief Gives a second holder of the buffer in memory.
 *
 * When memory is the buffer's own handle: the same buffer with one more reference (qn_mem_clone);
 * each holder releases it with qn_mem_free. Otherwise: a new buffer in memory with the source's
 * owner words, profile, type, path, length, is_null, position and inline_area (owner_state 0),
 * reading the same spill file through a second stream on a duplicate of the source's descriptor
 * (file_dup). Each keeps its own position (the clone starts at the source's). Appends go through
 * one holder at a time: once one has appended, an append through any other is refused.
 *
 * \param[in] buffer,memory required.
 *
 * \return the holder, or null when memory is exhausted or the descriptor cannot be duplicated
 * (nothing is left allocated then).
 */
QN_API long_buffer *clone_long_buffer(long_buffer *buffer, mem_handle *memory);

/**
 * \brief Appends a piece at the end of the value (also when extraction has begun: the reading
 * then goes on into the new piece).
 *
 * \param[in,out] buffer required.
 * \param[in] data may be null only when length is 0.
 * \param[in] length bytes, or SQL_NTS for a zero-terminated text (refused for a SQL_LONGVARBINARY
 * buffer).
 *
 * \retval QN_OK when every byte has been written to the spill file (no byte waits in a stream
 *         buffer for a later flush).
 * \retval QN_LONG_SHORT_WRITE with the buffer unchanged for SQL_NTS on a binary buffer, for any
 *         other negative length, for a null data with a length above 0, for a piece that would
 *         take the total past INT32_MAX bytes, and when the value does not end where the spill
 *         file ends (an earlier append lost bytes, or another holder of the file appended since).
 *
 * Returns QN_LONG_SHORT_WRITE also when the file took fewer bytes than given, as on a full file
 * system: length has grown by the whole piece then, every later append is refused and every
 * extraction from the start of the value reports QN_LONG_READ_ERROR.
 */
QN_API int append_to_long_buffer(long_buffer *buffer, const void *data, int32_t length);

/**
 * \brief Sets position to 0, so the next extraction starts at the first byte.
 *
 * Touches no file and cannot fail: failures to store bytes were reported by the appends, and a
 * value that lost bytes is refused by the first extraction after the rewind.
 *
 * \param[in,out] buffer null allowed (nothing happens).
 */
QN_API void rewind_long_buffer(long_buffer *buffer);

/**
 * \brief Copies the next piece of the value into out, with ODBC's rules.
 *
 * Reads at position, not at a shared file offset: other holders of the same spill file (clones in
 * other handles) do not disturb it.
 *
 * \param[in,out] buffer required.
 * \param[out] out null allowed (then nothing is read and only the length is reported).
 * \param[in] out_length size of out in bytes; 0 or below, or a null out, copies nothing.
 * \param[out] total_length null allowed: the bytes still available before this piece
 * (SQL_NULL_DATA for a NULL value on the first call after a rewind, 0 on later calls).
 * \param[in] binary non-zero: out holds out_length bytes of data and no terminator; 0: out holds
 * at most out_length - 1 bytes and a terminator.
 *
 * \retval QN_OK when the rest of the value fitted (position reaches length; a value already
 *         read to its end gives QN_OK, length 0 and, for text, an empty text),
 * \retval QN_TRUNCATED when more follows (position grows by the bytes copied),
 * \retval QN_LONG_READ_ERROR when the file gave fewer bytes, and at position 0 when the file
 *         holds fewer than length bytes because an append failed (position is not advanced).
 */
QN_API int extract_from_long_buffer(long_buffer *buffer, char *out, int32_t out_length,
                                    int32_t *total_length, int binary);

/**
 * \brief As extract_from_long_buffer, into 16-bit characters: each byte of the value becomes one
 * character of the same value (0..255); out_length and the reported length count characters; the
 * terminator is one 16-bit 0.
 *
 * \param[in,out] buffer required (as extract_from_long_buffer).
 * \param[out] out null allowed (then nothing is read and only the length is reported).
 * \param[in] out_length size of out in 16-bit characters.
 * \param[out] total_length null allowed: the characters still available before this piece.
 * \param[in] binary as extract_from_long_buffer.
 *
 * \return as extract_from_long_buffer.
 */
QN_API int extract_from_long_nbuffer(long_buffer *buffer, uint16_t *out, int32_t out_length,
                                     int32_t *total_length, int binary);

/**
 * \brief The total bytes appended (length); 0 for a null buffer.
 *
 * \param[in] buffer null allowed.
 *
 * \return the total bytes appended (length), or 0.
 */
QN_API int32_t long_buffer_length(const long_buffer *buffer);

/**
 * \brief Creates a spill file as described in the header comment and removes its name from the
 * directory.
 *
 * (A long buffer's own spill file is opened in append mode; this stream is not: writes go at the
 * stream position.)
 *
 * Release with file_close.
 *
 * \param[in] profile null allowed.
 * \param[out] path null allowed, at least QN_LONG_PATH_SIZE bytes: receives the name the file was
 * created under.
 *
 * \return a stream open for reading and writing, or null when the path does not fit, the
 * directory is missing or not writable, or memory is exhausted.
 */
QN_API FILE *open_buffer(profile_handle *profile, char *path);

/**
 * \brief Reads or writes count bytes at the stream position (one-byte items).
 *
 * \param[out] buffer where the bytes read go; null allowed (then 0).
 * \param[in] count bytes to transfer.
 * \param[in,out] stream the stream; null allowed (then 0).
 *
 * \return the number of bytes transferred (0 for a null stream or buffer).
 */
QN_API size_t file_read(void *buffer, size_t count, FILE *stream);
/**
 * \brief Writes count bytes at the stream position (one-byte items), as file_read reads them.
 *
 * \param[in] buffer the bytes to write; null allowed (then 0).
 * \param[in] count bytes to transfer.
 * \param[in,out] stream the stream; null allowed (then 0).
 *
 * \return the number of bytes transferred (0 for a null stream or buffer).
 */
QN_API size_t file_write(const void *buffer, size_t count, FILE *stream);

/**
 * \brief Moves the stream to offset bytes from the start of the file.
 *
 * \param[in,out] stream the stream; null gives -1.
 * \param[in] offset bytes from the start of the file.
 *
 * \return 0, or -1 when the stream cannot be moved there or is null.
 */
QN_API int file_seek(FILE *stream, long offset);

/**
 * \brief A second stream, open for reading and writing ("r+"), on a close-on-exec duplicate of
 * the stream's descriptor; pending writes of stream are flushed first.
 *
 * The two share one file offset.
 *
 * \param[in,out] stream the stream to duplicate; its pending writes are flushed.
 *
 * \return the second stream (release it with file_close); null when the descriptor cannot be
 * duplicated or memory is exhausted.
 */
QN_API FILE *file_dup(FILE *stream);

/**
 * \brief Closes the stream; returns 0, or EOF when the close reported an error (the stream is
 * gone in either case) or the stream is null.
 *
 * \param[in,out] stream the stream; invalid afterwards; null gives EOF.
 *
 * \return 0, or EOF when the close reported an error or the stream is null.
 */
QN_API int file_close(FILE *stream);

QN_END_DECLS

/** @} */

#endif /* QNSUPP_LONGDATA_H */
