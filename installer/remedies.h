// What an engine's failure means for the administrator: the likely cause
// and what to do, after the engine's own words.
#pragma once

#include <string>

#include "catalogue.h"
#include "client.h"
#include "probes.h"

namespace vexal_db {

// One line that names the likely cause of a failed connection to `db` and
// what to do.
std::string connection_remedy(const EngineError& e, const std::string& db);
// The engine's lines, indented.
void print_engine_error(const EngineError& e);
// Whether the engine refused for want of privileges.
bool refused_privilege(const EngineError& e);
// A refusal for want of privileges: who ran it, and who may (false when
// the failure is another).
bool privilege_note(const EngineError& e);

// Why the server cannot call the functions, in a few words (for status's
// summary), and at length with the remedies.
std::string uncallable_reason(Uncallable u, const std::string& db);
void uncallable_advice(Uncallable u, const Snapshot& snap, const std::string& db, const EngineError& why);

}  // namespace vexal_db
