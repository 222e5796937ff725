/*
 * TClientDatabase keeps only the file path and opens a new SQLite connection for each Exec or Rows
 * call through the private TDb guard. No connection stays open between calls, so the code under
 * test can open the same file in between. The constructor runs the whole schema script once.
 * LogEntries converts the log from code page 936, then splits it at its fixed-width stamps.
 */
#pragma once
// A Client.mdb made from cardbridge/records/schema.sql, read back with plain SQL, and the host's
// log read back as UTF-8 entries without their time stamps.
#include "CodePageUnit.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <sqlite3.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

using TDbValue = std::variant<std::nullptr_t, int64_t, double, std::string>;
using TDbRow = std::vector<TDbValue>;

class TClientDatabase {
public:
    // Creates `file` with the program's schema.
    explicit TClientDatabase(const std::string& file) : FFile(file) {
        // The path comes from CB_SOURCE_DIR, so the script is read from the source tree.
        std::ifstream in(std::string(CB_SOURCE_DIR) + "/cardbridge/records/schema.sql");
        std::stringstream schema;
        schema << in.rdbuf();
        // A missing file reads as empty text, so emptiness is the only check that the script was
        // found.
        if (schema.str().empty())
            throw std::runtime_error("schema.sql not found");
        Exec(schema.str());
    }

    void Exec(const std::string& sql) const {
        TDb db(FFile);
        char* error = nullptr;
        // sqlite3_exec runs each statement in the text in turn and stops at the first error, whose
        // message it allocates for sqlite3_free.
        if (sqlite3_exec(db.Get(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "sqlite3_exec failed";
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }

    std::vector<TDbRow> Rows(const std::string& sql) const {
        TDb db(FFile);
        sqlite3_stmt* raw = nullptr;
        // Only the first statement in `sql` is prepared; any text after it is ignored.
        if (sqlite3_prepare_v2(db.Get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db.Get()));
        // Locals are destroyed in reverse order, so the statement is finalised before `db` closes
        // the connection.
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
        std::vector<TDbRow> rows;
        // SQLITE_DONE and any other result end the loop alike, without an exception.
        while (sqlite3_step(raw) == SQLITE_ROW) {
            TDbRow row;
            for (int i = 0; i < sqlite3_column_count(raw); ++i) {
                // Each column maps by its stored type to one variant alternative. Text and blobs
                // both become std::string with their exact byte count, so embedded NULs are kept.
                switch (sqlite3_column_type(raw, i)) {
                case SQLITE_NULL:
                    row.emplace_back(nullptr);
                    break;
                case SQLITE_INTEGER:
                    row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(raw, i)));
                    break;
                case SQLITE_FLOAT:
                    row.emplace_back(sqlite3_column_double(raw, i));
                    break;
                default:
                    row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(raw, i)),
                                                 static_cast<size_t>(sqlite3_column_bytes(raw, i))));
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

private:
    // Owns one connection. sqlite3_open creates a missing file, and even a failed open leaves a
    // handle that has to be closed.
    class TDb {
    public:
        explicit TDb(const std::string& file) {
            if (sqlite3_open(file.c_str(), &FDb) != SQLITE_OK) {
                std::string message = sqlite3_errmsg(FDb);
                sqlite3_close(FDb);
                throw std::runtime_error(message);
            }
        }
        ~TDb() { sqlite3_close(FDb); }
        TDb(const TDb&) = delete;
        TDb& operator=(const TDb&) = delete;
        sqlite3* Get() const { return FDb; }

    private:
        sqlite3* FDb = nullptr;
    };
    std::string FFile;
};

// The entries of a log file in UTF-8, each without its "yyyy-mm-dd hh:nn:ss " stamp.
inline std::vector<std::string> LogEntries(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = Cp936ToUtf8(ss.str());
    std::vector<std::string> entries;
    // 20 characters: 19 for the yyyy-mm-dd hh:nn:ss stamp plus its trailing blank.
    const size_t stamp = 20;
    size_t pos = 0;
    // An entry may hold CR LF itself ("收到消息: \r\n..."): a new entry starts where a stamp does.
    auto isStamp = [&](size_t at) {
        // Only the separator positions are checked (dashes at 4 and 7, colons at 13 and 16, a
        // blank at 19), not the digits.
        return at + stamp <= text.size() && text[at + 4] == '-' && text[at + 7] == '-' &&
               text[at + 13] == ':' && text[at + 16] == ':' && text[at + 19] == ' ';
    };
    while (pos < text.size()) {
        size_t end = pos + stamp;
        // Walks the CR LF pairs after the stamp. It stops at a pair followed by a new stamp, at
        // the pair that ends the text, or when no pair is left; any other pair stays inside the
        // entry.
        for (;;) {
            end = text.find("\r\n", end);
            if (end == std::string::npos || isStamp(end + 2) || end + 2 == text.size())
                break;
            end += 2;
        }
        // A last entry with no closing CR LF runs to the end of the text; pos then passes the size
        // and the loop ends.
        if (end == std::string::npos)
            end = text.size();
        entries.push_back(text.substr(pos + stamp, end - pos - stamp));
        pos = end + 2;
    }
    return entries;
}
