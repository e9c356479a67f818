#include "replace_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/error.h"

namespace lumeridge::cli {

namespace fs = std::filesystem;

namespace {

// Every failure names the file the user asked for, not the temporary one.
// A stream may fail without the system giving a reason.
core::Error cannot_write(const std::string& target_name, int err) {
    return core::Error("cannot write '" + target_name + "': " + std::strerror(err ? err : EIO));
}

// Claims a name that nothing else holds ("x" mode: create, never open an
// existing file), so two packs into one folder never share a temporary file.
fs::path claim_temporary(const fs::path& target) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = target;
        candidate += ".tmp-" + std::to_string(random() % 1'000'000'000);
        std::FILE* f = std::fopen(candidate.c_str(), "wbx");
        if (f) {
            std::fclose(f);
            return candidate;
        }
        if (errno != EEXIST) throw cannot_write(target.string(), errno);
    }
    throw core::Error("cannot create a temporary file beside '" + target.string() + "'");
}

}  // namespace

void replace_file(const std::string& target_name, const std::function<void(std::ostream&)>& write) {
    fs::path target(target_name);
    std::error_code ec;
    if (fs::is_directory(target, ec)) throw cannot_write(target_name, EISDIR);
    fs::path temporary = claim_temporary(target);
    try {
        {
            // Opened as it is, empty, without O_TRUNC: ext4 takes a
            // truncation to mean a file rewritten in place and, at its
            // close, starts writing all of it out while we wait.
            std::ofstream out(temporary, std::ios::binary | std::ios::in | std::ios::out);
            if (!out) throw cannot_write(target_name, errno);
            // A full disk should say so, not that writing the pickle failed.
            errno = 0;
            try {
                write(out);
            } catch (const core::Error&) {
                if (!out) throw cannot_write(target_name, errno);
                throw;
            }
            out.flush();
            if (!out) throw cannot_write(target_name, errno);
            out.close();
            if (!out) throw cannot_write(target_name, errno);
        }
        // A replaced file keeps its permissions.
        auto status = fs::status(target, ec);
        if (!ec && fs::exists(status)) fs::permissions(temporary, status.permissions(), ec);
        fs::rename(temporary, target, ec);
        if (ec) throw core::Error("cannot write '" + target_name + "': " + ec.message());
    } catch (...) {
        fs::remove(temporary, ec);
        throw;
    }
}

}  // namespace lumeridge::cli
