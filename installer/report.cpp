/*
 * Turns a filled StatusReport into one line for people or one JSON object for monitors. The caller
 * collects the data first, the outcome of the call probe included; nothing here asks the database.
 * Both forms take their figures from the same fields through count(), and both skip states that
 * hold no function. JSON text goes through json_string, so names, paths and engine messages can't
 * break the object.
 */
#include "report.h"

#include <cstdio>

namespace vexal_db {

// A state no function is in has no entry in the map, so find() gives 0 for it and adds nothing to
// the map, which a const method couldn't do.
size_t StatusReport::count(const std::string& state) const {
  auto it = functions.find(state);
  return it == functions.end() ? 0 : it->second.size();
}

// A function excluded by dialect 1 also makes the database not ok, since it isn't identical.
// Differing grants or a lost owner privilege are reported but don't count here.
bool StatusReport::ok() const {
  return count("identical") == total && other_version.empty() && callable;
}

std::string StatusReport::summary() const {
  std::string s = database + ": ";
  std::string problems;
  // Joins the problems with commas: two missing functions and one that differs give "2 missing, 1
  // differs".
  auto add = [&problems](const std::string& p) { problems += (problems.empty() ? "" : ", ") + p; };
  if (count("missing") != 0) add(std::to_string(count("missing")) + " missing");
  if (count("differs") != 0) add(std::to_string(count("differs")) + (count("differs") == 1 ? " differs" : " differ"));
  if (count("excluded") != 0) add(std::to_string(count("excluded")) + " excluded by dialect 1");
  if (!foreign.empty()) add(std::to_string(foreign.size()) + " not the library's");
  if (!other_version.empty()) add(std::to_string(other_version.size()) + " declared by another version");
  if (!callable) add("not callable: " + not_callable_reason);
  std::string priv;
  for (const auto& [who, n] : execute) priv += (priv.empty() ? "" : ", ") + who + " (" + std::to_string(n) + ")";
  if (priv.empty()) priv = "owner and administrators only";
  // The wording hangs on the list of problems, the result on ok(). A new state needs its own
  // clause above, or the line would say ok while ok() is false.
  if (problems.empty())
    return s + "ok: " + std::to_string(total) + " functions declared as vexal " + this_version + " declares them (" +
           compared + (text_length != 0 && text_length != 32765 ? ", text length " + std::to_string(text_length) : "") +
           "), callable; EXECUTE: " + priv;
  // Here any nonzero text length is named, while the ok line above leaves out 32765.
  const std::string length = text_length != 0 ? ", text length " + std::to_string(text_length) : "";
  return s + "not ok: " + problems + " (of " + std::to_string(total) + ", " + compared + length + "); EXECUTE: " + priv;
}

std::string json_string(const std::string& s) {
  std::string o = "\"";
  // Read as unsigned, so bytes from 0x80 up, as in UTF-8 text, aren't taken for negative values
  // below 0x20 and pass through unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"': o += "\\\""; break;
      case '\\': o += "\\\\"; break;
      case '\n': o += "\\n"; break;
      case '\r': o += "\\r"; break;
      case '\t': o += "\\t"; break;
      default:
        if (c < 0x20) {
          char b[8];
          std::snprintf(b, sizeof b, "\\u%04x", c);
          o += b;
        } else {
          o += static_cast<char>(c);
        }
    }
  }
  return o + "\"";
}

namespace {
std::string json_list(const std::vector<std::string>& v) {
  std::string o = "[";
  for (size_t i = 0; i < v.size(); ++i) o += (i ? ", " : "") + json_string(v[i]);
  return o + "]";
}
}  // namespace

std::string json(const StatusReport& r) {
  std::string o = "{";
  // Puts a comma before each key but the first: o holds just the opening brace, size 1, until a
  // key is written.
  auto key = [&o](const char* k) { o += (o.size() > 1 ? ", " : "") + json_string(k) + ": "; };
  key("database"), o += json_string(r.database);
  key("engine_version"), o += json_string(r.engine_version);
  key("dialect"), o += std::to_string(r.dialect);
  key("front_end"), o += r.front_end.empty() ? "null" : json_string(r.front_end);
  key("compared_with"), o += json_string(r.compared);
  key("vexal_version"), o += json_string(r.this_version);
  key("declared_by"), o += json_list(r.declared_by);
  key("replica"), o += r.replica ? "true" : "false";
  key("total"), o += std::to_string(r.total);
  key("counts");
  o += "{\"identical\": " + std::to_string(r.count("identical")) + ", \"differs\": " + std::to_string(r.count("differs")) +
       ", \"missing\": " + std::to_string(r.count("missing")) + ", \"excluded\": " + std::to_string(r.count("excluded")) +
       ", \"foreign\": " + std::to_string(r.foreign.size()) + ", \"other_version\": " + std::to_string(r.other_version.size()) + "}";
  key("execute");
  o += "[";
  for (size_t i = 0; i < r.execute.size(); ++i)
    o += (i ? ", " : "") + std::string("{\"grantee\": ") + json_string(r.execute[i].first) +
         ", \"functions\": " + std::to_string(r.execute[i].second) + "}";
  o += "]";
  // The name in `what` is written without escaping, so it must be a plain literal; the values are
  // escaped.
  auto pairs = [&o](const std::vector<std::pair<std::string, std::string>>& v, const char* what) {
    o += "[";
    for (size_t i = 0; i < v.size(); ++i)
      o += (i ? ", " : "") + std::string("{\"function\": ") + json_string(v[i].first) + ", \"" + what + "\": " + json_string(v[i].second) + "}";
    o += "]";
  };
  key("execute_differs"), pairs(r.execute_differs, "grantees");
  key("owner_privilege_lost"), pairs(r.owner_privilege_lost, "owner");
  // null stands for no length, so a monitor can't take 0 for a limit.
  key("text_length"), o += r.text_length != 0 ? std::to_string(r.text_length) : "null";
  key("differences"), pairs(r.differences, "differs_in");
  // Functions of library names that are not the library's, and what each is.
  key("foreign"), pairs(r.foreign, "is");
  key("callable"), o += r.callable ? "true" : "false";
  key("not_callable_reason"), o += r.callable ? "null" : json_string(r.not_callable_reason);
  key("functions");
  // at() throws for a state without an entry, hence the count() before it and the empty list
  // instead.
  o += "{\"missing\": " + json_list(r.functions.count("missing") ? r.functions.at("missing") : std::vector<std::string>{}) +
       ", \"differs\": " + json_list(r.functions.count("differs") ? r.functions.at("differs") : std::vector<std::string>{}) +
       ", \"excluded\": " + json_list(r.functions.count("excluded") ? r.functions.at("excluded") : std::vector<std::string>{}) +
       ", \"other_version\": " + json_list(r.other_version) + "}";
  key("ok"), o += r.ok() ? "true" : "false";
  return o + "}";
}

}  // namespace vexal_db
