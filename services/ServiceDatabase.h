#pragma once
// The local services' SQLite storage. Every query with outside values goes
// through a prepared statement with bound parameters; SQL text is never built
// from input.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tavrik::services {

using SqlValue = std::variant<std::monostate, int64_t, double, std::string>;
using SqlRow = std::vector<SqlValue>;

class ServiceDatabase {
 public:
  ServiceDatabase() = default;
  ~ServiceDatabase();
  ServiceDatabase(const ServiceDatabase&) = delete;
  ServiceDatabase& operator=(const ServiceDatabase&) = delete;

  // Opens (creating) the database file; ":memory:" keeps it in memory.
  bool open(const std::string& path);
  void close();
  bool is_open() const { return db_ != nullptr; }
  const std::string& last_error() const { return last_error_; }

  // Runs fixed SQL text (schema, transactions). Never pass input here.
  bool exec_script(const char* sql);

  // Runs one statement with bound parameters; rows of the result, or nullopt
  // on an error (see last_error()).
  std::optional<std::vector<SqlRow>> query(const char* sql, const std::vector<SqlValue>& params = {});
  // Runs one statement; the number of changed rows, or -1 on an error.
  int64_t execute(const char* sql, const std::vector<SqlValue>& params = {});

  static std::string text(const SqlValue& v);
  static int64_t integer(const SqlValue& v);

 private:
  sqlite3* db_ = nullptr;
  std::string last_error_;
};

}  // namespace tavrik::services
