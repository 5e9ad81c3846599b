// What the engine itself is asked before a change or a report: which
// declarations a dialect 1 database allows, and whether the server can
// call the declared functions.
#pragma once

#include <vector>

#include "catalogue.h"
#include "client.h"

namespace vexal_db {

// Dialect 1: the functions the dialect cannot declare are marked excluded,
// with the engine's reason.
void probe_dialect1(Connection& c, bool udr, std::vector<Row>& rows);
// Names the excluded functions and the remedy (nothing when none is).
void dialect1_note(const std::vector<Row>& rows);

// Whether the server can call the declared functions of the front end
// compared, and if not, why.
enum class Uncallable { no, legacy_broken, udf_refused, udr_unloadable };
Uncallable probe_calls(Connection& c, const Snapshot& snap, const std::vector<Row>& rows, bool udr, EngineError& why);

}  // namespace vexal_db
