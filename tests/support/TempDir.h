/*
 * Creates a unique directory under the system temporary directory with mkdtemp, hands out paths
 * inside it ending in '/', and reads and writes whole files there in binary. Before removal, the
 * destructor makes the whole tree writable again, so folders a test made read-only can still be
 * deleted. Error codes keep the destructor from throwing.
 */
#pragma once
// A fresh directory per test, removed afterwards; paths end with the separator like ProgramDirectory().
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

class TTempDir {
public:
    TTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "cardbridge-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        FPath = pattern + "/";
    }
    ~TTempDir() {
        std::error_code ec;
        MakeWritable(FPath);
        std::filesystem::remove_all(FPath, ec);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::string& Path() const { return FPath; }
    std::string File(const std::string& name) const { return FPath + name; }

    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // A missing file reads as an empty string.
    std::string Read(const std::string& name) const {
        std::ifstream in(File(name), std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

    static void MakeReadOnly(const std::string& path) { ::chmod(path.c_str(), 0555); }
    static void MakeWritable(const std::string& path) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec))
            return;
        ::chmod(path.c_str(), 0755);
        if (std::filesystem::is_directory(path, ec))
            for (auto& entry : std::filesystem::recursive_directory_iterator(path, ec))
                ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    }

private:
    std::string FPath;
};
