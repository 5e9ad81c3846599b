// One database as vexal-db reads it: the client library, the run's
// context, and the catalogue read in a transaction.
#pragma once

#include <string>

#include "catalogue.h"
#include "client.h"
#include "options.h"

namespace vexal_db {

extern Client g_client;

struct Context {
  const Options& opt;
  const Share& base;  // the declaration data as installed
  std::string db;
};

// Reads the catalogue in the transaction open on `c` (left open).
bool read_catalogue(Connection& c, const Share& share, Snapshot& snap, std::string& current_user, EngineError& err);
// The same in a read-only transaction of its own.
bool read_snapshot(Connection& c, const Share& share, Snapshot& snap, std::string& current_user, EngineError& err);

}  // namespace vexal_db
