// Imports arbitrary bytes as an Artisan log. The first byte chooses the way in: even, the log's
// text (Python-literal or JSON, extra device channels included); odd, a file on disk, which may
// be a ZIP archive holding a log.
#include "logs/artisan_import.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace quelvane;
    if (size == 0)
        return 0;
    const std::string_view body(reinterpret_cast<const char *>(data + 1), size - 1);
    if ((data[0] & 1) == 0) {
        (void)import_artisan_text(body, "fuzz.alog");
        return 0;
    }
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quelvane-import-fuzz-" + std::to_string(::getpid()) + ".alog");
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(body.data(), 1, body.size(), file);
    std::fclose(file);
    (void)import_artisan_file(path);
    return 0;
}
