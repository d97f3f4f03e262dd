/*
 * Keeps one SQLite connection and runs fixed scripts or single parameterised statements on it.
 * query() does the prepare, bind, step and fetch work, and execute() is a thin layer over it that
 * asks the connection for its change count. Failures are reported by return value, with the text
 * left in last_error_. A later success doesn't clear that text, so it means something only right
 * after a failed call.
 */
#include "services/ServiceDatabase.h"

#include <sqlite3.h>

namespace tavrik::services {

ServiceDatabase::~ServiceDatabase() { close(); }

bool ServiceDatabase::open(const std::string& path) {
  close();
  // SQLite can hand back a handle even when opening fails, so the message is read from it before
  // close() releases it.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    last_error_ = db_ ? sqlite3_errmsg(db_) : "sqlite3_open failed";
    close();
    return false;
  }
  // A statement that meets another connection's lock retries for up to 2000 ms before it fails as
  // busy.
  sqlite3_busy_timeout(db_, 2000);
  // Foreign key enforcement is a per-connection setting in SQLite, so it has to be set on every
  // open.
  return exec_script("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;");
}

void ServiceDatabase::close() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool ServiceDatabase::exec_script(const char* sql) {
  if (!db_) {
    last_error_ = "database not open";
    return false;
  }
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    last_error_ = err ? err : "sqlite3_exec failed";
    // SQLite allocates this message, so it is copied into last_error_ first and then freed with
    // SQLite's own function.
    sqlite3_free(err);
    return false;
  }
  return true;
}

namespace {
// Finalizes the statement on every way out of query(), including the early error returns.
struct Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() {
    if (s) sqlite3_finalize(s);
  }
};
}  // namespace

// Rows are collected in full before returning; an error midway discards those already read. Only
// the first statement in the text is compiled.
std::optional<std::vector<SqlRow>> ServiceDatabase::query(const char* sql, const std::vector<SqlValue>& params) {
  if (!db_) {
    last_error_ = "database not open";
    return std::nullopt;
  }
  Stmt st;
  if (sqlite3_prepare_v2(db_, sql, -1, &st.s, nullptr) != SQLITE_OK) {
    last_error_ = sqlite3_errmsg(db_);
    return std::nullopt;
  }
  for (size_t i = 0; i < params.size(); ++i) {
    // SQLite numbers parameters from 1, so params[0] binds to index 1. A value too many fails the
    // bind; a placeholder left without a value reads as NULL.
    const int idx = static_cast<int>(i + 1);
    int rc = SQLITE_OK;
    const SqlValue& p = params[i];
    if (std::holds_alternative<int64_t>(p)) rc = sqlite3_bind_int64(st.s, idx, std::get<int64_t>(p));
    else if (std::holds_alternative<double>(p)) rc = sqlite3_bind_double(st.s, idx, std::get<double>(p));
    else if (std::holds_alternative<std::string>(p)) {
      const auto& t = std::get<std::string>(p);
      rc = sqlite3_bind_text(st.s, idx, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    } else rc = sqlite3_bind_null(st.s, idx);
    if (rc != SQLITE_OK) {
      last_error_ = sqlite3_errmsg(db_);
      return std::nullopt;
    }
  }
  std::vector<SqlRow> rows;
  for (;;) {
    const int rc = sqlite3_step(st.s);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      last_error_ = sqlite3_errmsg(db_);
      return std::nullopt;
    }
    SqlRow row;
    const int n = sqlite3_column_count(st.s);
    for (int c = 0; c < n; ++c) {
      switch (sqlite3_column_type(st.s, c)) {
        case SQLITE_INTEGER:
          row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(st.s, c)));
          break;
        case SQLITE_FLOAT:
          row.emplace_back(sqlite3_column_double(st.s, c));
          break;
        case SQLITE_NULL:
          row.emplace_back(std::monostate{});
          break;
        default: {
          // The text is fetched before its length, because fetching may convert the value and
          // change its byte count. Blobs also take this branch, and an empty one yields a null
          // pointer, hence the fallback.
          const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st.s, c));
          const int len = sqlite3_column_bytes(st.s, c);
          row.emplace_back(std::string(t ? t : "", static_cast<size_t>(len)));
        }
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

int64_t ServiceDatabase::execute(const char* sql, const std::vector<SqlValue>& params) {
  if (!query(sql, params)) return -1;
  return sqlite3_changes64(db_);
}

// Null and floating-point values both give an empty string; integer 42 gives "42".
std::string ServiceDatabase::text(const SqlValue& v) {
  if (std::holds_alternative<std::string>(v)) return std::get<std::string>(v);
  if (std::holds_alternative<int64_t>(v)) return std::to_string(std::get<int64_t>(v));
  return {};
}

// No conversion from text or floating point: the string "42" gives 0, just as null does.
int64_t ServiceDatabase::integer(const SqlValue& v) {
  if (std::holds_alternative<int64_t>(v)) return std::get<int64_t>(v);
  return 0;
}

}  // namespace tavrik::services
