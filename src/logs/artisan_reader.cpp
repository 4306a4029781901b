/*
 * Turns a log file into its text. The whole file is read first. When it starts with "PK" it is
 * opened as a ZIP and the first entry whose name ends in .alog or .json is taken. The text is then
 * given valid UTF-8 and its leading byte-order marks are stripped. ZIP handles sit in unique_ptrs
 * with the closers below, so every early return releases them.
 */
#include "logs/artisan_reader.h"

#include "logs/utf8.h"

#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace quelvane {

namespace {

constexpr std::string_view zip_prefix = "Failed to read .alog: ";
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Discards the archive without writing anything back, as it was opened read-only.
struct ArchiveCloser
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct EntryCloser
{
    void operator()(zip_file_t *entry) const { zip_fclose(entry); }
};

// Takes a copy so it can lower-case ASCII letters in place: "ROAST.ALOG" matches.
bool ends_with_log_extension(std::string name)
{
    for (auto &c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name.ends_with(".alog") || name.ends_with(".json");
}

Result<std::string> read_zip_log(std::string_view bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    // The last argument 0 tells libzip not to free the buffer, so the bytes must stay alive while
    // the archive is open.
    zip_source_t *source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        return AppError::import(std::string(zip_prefix) + "Invalid ZIP archive: " + message);
    }
    // ZIP_CHECKCONS asks libzip for extra consistency checks of the archive structure when
    // opening.
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        // Once opened the archive owns the source; only when opening fails is it freed here.
        zip_source_free(source);
        return AppError::import(std::string(zip_prefix) + "Invalid ZIP archive: " + message);
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // Only the first matching entry in index order is read; an entry that cannot be opened fails
    // the whole read instead of moving to the next one.
    for (zip_int64_t index = 0; index < count; ++index) {
        const char *name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(index), 0);
        if (name == nullptr || !ends_with_log_extension(name))
            continue;
        std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
        if (!entry)
            return AppError::import(std::string(zip_prefix) + "Cannot read ZIP entry: " + zip_strerror(archive.get()));
        std::string content;
        zip_stat_t stat;
        // The stored size is only a capacity hint; the loop still reads until zip_fread reports
        // the end.
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) == 0
            && (stat.valid & ZIP_STAT_SIZE) != 0)
            content.reserve(static_cast<std::size_t>(stat.size));
        char buffer[64 * 1024];
        // Reading to the end makes libzip compare the entry's checksum.
        for (;;) {
            const zip_int64_t read = zip_fread(entry.get(), buffer, sizeof buffer);
            if (read < 0)
                return AppError::import(std::string(zip_prefix)
                                        + "Cannot decompress ZIP entry: " + zip_file_strerror(entry.get()));
            if (read == 0)
                break;
            content.append(buffer, static_cast<std::size_t>(read));
        }
        return content;
    }
    return AppError::import(std::string(zip_prefix) + "No .alog or .json file found inside ZIP archive");
}

}  // namespace

Result<std::string> read_file_bytes(const std::filesystem::path &path)
{
    // Turns an errno value into the import error with its system message.
    const auto fail = [&](int code) {
        return AppError::import("Cannot read file " + path.string() + ": "
                                + std::error_code(code, std::generic_category()).message());
    };
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return fail(errno);
    // Read a regular file in one go into a buffer of its size: growing the buffer chunk by chunk
    // copies the text over and over, which costs more than the import itself.
    std::string bytes;
    struct stat status;
    if (::fstat(::fileno(file.get()), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        bytes.resize(static_cast<std::size_t>(status.st_size));
        const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), file.get());
        bytes.resize(read);
        // A short read without an error means the file shrank, and what was read is returned; a
        // full read still falls through to the loop in case the file grew.
        if (read < static_cast<std::size_t>(status.st_size)) {
            if (std::ferror(file.get()))
                return fail(errno != 0 ? errno : EIO);
            return bytes;
        }
    }
    // Whatever is left (all of a pipe or of a file that grew meanwhile).
    char buffer[64 * 1024];
    for (;;) {
        const std::size_t read = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, read);
        // fread returns less than a full buffer only at end of file or on error; errno may be 0
        // then, so EIO is reported instead.
        if (read < sizeof buffer) {
            if (std::ferror(file.get()))
                return fail(errno != 0 ? errno : EIO);
            break;
        }
    }
    return bytes;
}

Result<std::string> artisan_text_from_bytes(std::string bytes)
{
    std::string text;
    // On the ZIP path the extracted entry, not the archive bytes, is checked and repaired as
    // UTF-8.
    if (bytes.size() >= 2 && bytes.compare(0, 2, "PK") == 0) {
        QV_TRY_ASSIGN(std::string entry, read_zip_log(bytes));
        text = utf8::is_valid(entry) ? std::move(entry) : utf8::to_valid_lossy(entry);
    } else {
        text = utf8::is_valid(bytes) ? std::move(bytes) : utf8::to_valid_lossy(bytes);
    }
    std::size_t start = 0;
    // Strips any number of consecutive marks; each match lies inside the text, so start never
    // passes its end.
    while (text.compare(start, byte_order_mark.size(), byte_order_mark) == 0)
        start += byte_order_mark.size();
    text.erase(0, start);
    return text;
}

}  // namespace quelvane
