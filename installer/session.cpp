/*
 * Reads a database's catalogue, its replica mode and the connected user into a Snapshot, either in
 * the caller's transaction or in a read-only one of its own.
 */
#include "session.h"

#include <algorithm>
#include <vector>

namespace vexal_db {

Client g_client;

bool read_catalogue(Connection& c, const Share& share, Snapshot& snap, std::string& current_user, EngineError& err) {
  std::vector<std::string> lines;
  for (const std::string& q : share.catalogue_queries)
    if (!c.query(q, lines, err)) return false;
  // A replica's mode (Firebird 4 on; older engines have none).
  std::vector<std::string> extra;
  // Errors of the two extra queries end here: without an answer the read still succeeds, and
  // current_user keeps its value.
  EngineError ignored;
  if (c.query("SELECT CAST(MON$REPLICA_MODE AS VARCHAR(8)) FROM MON$DATABASE", extra, ignored) && !extra.empty())
    lines.push_back("R|" + extra[0]);
  // Otherwise extra[0] could still be the replica mode and be taken for the user's name.
  extra.clear();
  if (c.query("SELECT CAST(CURRENT_USER AS VARCHAR(64)) FROM RDB$DATABASE", extra, ignored) && !extra.empty())
    current_user = extra[0];
  snap = parse_snapshot(std::move(lines));
  snap.raw.erase(std::remove_if(snap.raw.begin(), snap.raw.end(), [](const std::string& l) { return l.rfind("R|", 0) == 0; }),
                 snap.raw.end());
  return true;
}

bool read_snapshot(Connection& c, const Share& share, Snapshot& snap, std::string& current_user, EngineError& err) {
  if (!c.begin(true, err)) return false;
  const bool ok = read_catalogue(c, share, snap, current_user, err);
  // Rolled back after a failed read too, so no transaction stays open.
  c.rollback();
  return ok;
}

}  // namespace vexal_db
