/**
 * \defgroup qnsupp_registry qnsupp/registry.h - the profile store: settings in an odbc.ini file.
 *
 * \details Sources: src/config/registry.cpp (handles, reads), registry_write.cpp,
 * registry_cache.cpp.
 *
 * The profile file is a text file in the INI style with three kinds of
 * sections, told apart by the brackets around the name:
 *   kind 0  {name}  the library's own settings ("settings", "default");
 *   kind 1  (name)  free for drivers;
 *   kind 2  [name]  data sources (any kind other than 0 and 1 reads as 2).
 * Every read sees the file as it is at that moment. Reads are answered
 * from a process-wide cache of parsed files while the file is unchanged: at
 * every read the path is looked up (stat) and the cached parse answers only
 * if the device, inode, size, modification time and change time, in
 * nanoseconds, are those it was read with, and the file had then been
 * unchanged for two seconds (a file changed within the clock tick of its
 * read could change again with equal times, so it is read afresh until it
 * has settled). Any edit - by this store, another process or an editor -
 * is therefore seen at the next read. Files that cannot be read are never
 * cached, a few files are kept (the least recently used dropped first),
 * and the read hook is always called, never cached. Every write rewrites
 * the file.
 *
 * How the file is read: in pieces of at most 255 characters (a longer line
 * reads as several); a line feed ending a piece is dropped. A line starting
 * with '#' is a comment. A line starting with the opening bracket of the
 * kind read and holding its closing bracket is a header (the name is the
 * text between them); a line starting with any other of '[', '{', '(' ends
 * the current section of that kind; a line starting with the opening
 * bracket but lacking the closing one changes nothing. Any other line
 * holding '=' is an entry: the key is the text before the first '=' with
 * white space removed from its end (so keys start in the first column), the
 * value the text after it with white space removed from both ends. Section
 * names and keys compare without regard to case. A read answers with the
 * first entry of the key holding a non-empty value in a section of the
 * asked name; the scan ends at the first header of the kind read that
 * follows an entry of that section.
 *
 * Writes never lose the file and never lose an update. A writer takes an
 * exclusive advisory lock (flock) on the profile file for the whole of its
 * read, rewrite and commit, so concurrent writers in any process or thread
 * take turns and each builds on the file the previous one left. The new
 * content is written into an unnamed file beside the profile file, flushed
 * to disk, given the backup name (the profile file's name with "~"
 * appended) and then swapped with the profile file in one step, so the old
 * content ends as the backup, a reader at any moment finds the old or the
 * new file whole (readers take no lock), and a writer killed at any moment
 * leaves nothing but the profile file and its backup. Where the file system
 * offers no unnamed files, hard links or the swap, named temporary files
 * ".qnsupp-*.tmp" are renamed into place instead; one may then be left by a
 * killed writer, and the next write in that directory removes those of
 * processes that no longer run. The new file keeps the old one's mode, and
 * its owner and group where the writer may set them. When the profile file
 * is a symbolic link, the link stays and the file it resolves to is
 * rewritten in its own directory, beside its own backup.
 *
 * Ownership: profile handles come from the system allocator through
 * open_registry and are released with close_registry. Texts handed back
 * are written into the caller's buffer (at most size - 1 characters and a
 * terminator; a size of 0 or below writes nothing).
 * Threads: a handle is used by one thread at a time; handles share the file
 * and the cache, both safe to use from many threads at once (readers of
 * the cache never wait for each other).
 * Errors: every read and write first sets error_text to "Unknown error";
 * a failure leaves its message there until the next read or write.
 * @{
 */
#ifndef QNSUPP_REGISTRY_H
#define QNSUPP_REGISTRY_H

#include "qnsupp/common.h"

QN_BEGIN_DECLS

/**
 * Section kinds: the kind argument of reads and writes. Any value other
 * than 0 and 1 reads and writes data-source sections.
 */
enum {
  QN_PROFILE_SETTINGS = 0, /**< {name}: the library's own settings */
  QN_PROFILE_DRIVER = 1,   /**< (name): free for drivers */
  QN_PROFILE_DSN = 2       /**< [name]: data sources */
};

/**
 * Results of the profile store: QN_OK (0), or QN_PROFILE_FAILED (-1) for
 * every failure, error_text telling which. Only this one failure code is
 * used here; -1 means other things in other families.
 */
enum { QN_PROFILE_FAILED = -1 };

/**
 * Read hook for data-source sections, with the arguments of the ODBC
 * installer's SQLGetPrivateProfileString: section, key, default, result
 * buffer, buffer size, file name. The store passes "ODBC.INI" as the file
 * name and ignores the result.
 */
typedef int (*profile_read_hook)(const char *section, const char *key, const char *def,
                                 char *buffer, int size, const char *file);

/**
 * A profile handle. The fields may be read by the caller; change them
 * through set_config, set_dsn and set_ini_function.
 */
typedef struct profile_handle {
  char config_file[256];          /**< path of the profile file; "odbc.ini" at open */
  char dsn[256];                  /**< current data source; empty at open */
  profile_read_hook ini_function; /**< read hook for kind 2, or null */
  char error_text[512];           /**< text of the last failure */
} profile_handle;

/**
 * \brief A new handle naming "odbc.ini" in the current directory, no data source and no hook;
 * null when memory is exhausted.
 *
 * Release with close_registry.
 *
 * \return the new handle, the caller's (release it with close_registry), or null when memory is
 *   exhausted.
 */
QN_API profile_handle *open_registry(void);

/**
 * \brief Releases the handle; null is allowed and does nothing.
 *
 * \param[in,out] handle null allowed; invalid afterwards.
 */
QN_API void close_registry(profile_handle *handle);

/**
 * \brief Names the profile file (a path of at most 255 characters; null restores "odbc.ini").
 *
 * A longer path is refused, never cut: config_file becomes empty and every later read and write
 * on the handle fails with -1 and the text "Profile file name is longer than 255 characters",
 * until a path that fits is set. A null handle does nothing.
 *
 * \param[in,out] handle null allowed (nothing happens).
 * \param[in] path the profile file's path, at most 255 characters; null restores "odbc.ini".
 */
QN_API void set_config(profile_handle *handle, const char *path);

/**
 * \brief Names the current data source (at most 253 characters, so that its header "[name]" fits
 * the 255 characters a read takes of a line; null or "" means none).
 *
 * A longer name is refused, never cut: dsn becomes empty, error_text becomes "Data source name is
 * longer than 253 characters", and every later get_default fails the same way (empty result)
 * until a name that fits is set.
 *
 * \param[in,out] handle null gives QN_PROFILE_FAILED.
 * \param[in] name the data source name, at most 253 characters; null or "" means none.
 *
 * \return QN_OK, or QN_PROFILE_FAILED for a null handle or a longer name.
 */
QN_API int set_dsn(profile_handle *handle, const char *name);

/**
 * \brief Installs the read hook for kind-2 reads (null removes it).
 *
 * \param[in,out] handle the handle.
 * \param[in] hook the read hook for kind-2 reads; null removes it.
 */
QN_API void set_ini_function(profile_handle *handle, profile_read_hook hook);

/**
 * \brief The handle's error_text, or null for a null handle.
 *
 * \param[in] handle null allowed.
 *
 * \return the handle's error_text, owned by the handle, or null for a null handle.
 */
QN_API const char *registry_error(profile_handle *handle);

/**
 * \brief Reads one value.
 *
 * With kind 2 and a hook installed, the hook answers (called with "ODBC.INI" as file name) and
 * the result is 0; the file is not read. Otherwise the buffer first receives the default, then
 * the value if the key is found (cut to size - 1 characters, white space removed from the end of
 * what was copied).
 *
 * \param[in,out] handle the profile handle; its error_text is set on failure; null gives -1.
 * \param[in] kind 0, 1 or 2 (see above).
 * \param[in] section,key required texts.
 * \param[in] def the default (null reads as "").
 * \param[out] buffer,size the result area, size in bytes including the terminator.
 * \retval 0 also when the section or key is missing;
 * \retval -1 when the file cannot be opened or read ("Failed to open %s for input, %s" or "Failed
 *         to read %s, %s" with the path and the system's error text), for a null handle, section
 *         or key ("No section or key given"), or after a refused path (see set_config); the
 *         buffer then holds the default.
 */
QN_API int get_profile_string(profile_handle *handle, int kind, const char *section,
                              const char *key, const char *def, char *buffer, int size);

/**
 * \brief Writes one value: the first entry of the key in the first section of the name (of the
 * kind) is rewritten as "key = value" keeping the key's spelling from the file; when the section
 * holds no such entry, "key = value" is added at the section's end, before the blank lines that
 * end it (followed by a blank line only when another section follows without one); if the file
 * ends without a line feed, or in zero bytes, a line feed first ends its last line.
 *
 * Every other line is kept byte for byte. A section that does not exist is not created: the file
 * is rewritten unchanged and the result is still 0. Kind works as for reads; the hook is never
 * used.
 *
 * Such input (a key or value that breaks the rules of the parameters below) is refused (-1, "Key
 * or value cannot be stored in the profile file") and the file is
 * not touched.
 *
 * The write waits while another writer holds the lock. After a failure the profile file holds its
 * previous content (the backup may be missing or, when even the clean-up failed, hold the new
 * content). After a success the backup holds the previous content.
 *
 * \param[in,out] handle the profile handle; its error_text is set on failure.
 * \param[in] kind 0, 1 or 2, as for get_profile_string.
 * \param[in] section the section's name.
 * \param[in] key required, must not start with '#', '[', '{' or '(', end in white space, or hold
 *            '=' or a line break.
 * \param[in] value null reads as "", must not hold a line break; "key = value" must fit in 255
 *            characters, so that a later read finds it whole.
 * \return QN_OK, or QN_PROFILE_FAILED with error_text set: "Failed to rename %s to %s, %s" (path,
 * backup name, system error) when the profile file does not exist, "Failed to open %s for input,
 * %s" when it cannot be read, "Failed to open %s for output, %s" when a new file cannot be
 * created beside it, "Failed to write %s, %s" when writing or flushing fails, "Failed to rename
 * %s to %s, %s" when the move into place fails, "Failed to lock %s, %s" when the lock cannot be
 * taken, "Failed to remove %s, %s" when an old backup cannot be removed, and "Section name is
 * longer than 253 characters" for a section no read could find (the file is not touched then).
 */
QN_API int set_profile_string(profile_handle *handle, int kind, const char *section,
                              const char *key, const char *value);

/**
 * \brief Reads key from the data source named on the handle (kind 2, through the hook when one is
 * installed), or from section "default" of kind 0 when no data source is named; the default text
 * is empty.
 *
 * \param[in,out] handle the profile handle naming the data source; its error_text is set on
 *   failure.
 * \param[in] key the key to read.
 * \param[out] buffer the result area.
 * \param[in] size size of buffer in bytes including the terminator.
 *
 * \return buffer, holding the value read.
 */
QN_API char *get_default(profile_handle *handle, const char *key, char *buffer, int size);

QN_END_DECLS

/** @} */

#endif /* QNSUPP_REGISTRY_H */
