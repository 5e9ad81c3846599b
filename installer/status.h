// vexal-db status: the report on one database, as text or JSON.
#pragma once

#include <string>
#include <vector>

#include "catalogue.h"
#include "session.h"

namespace vexal_db {

// Prints the report; its exit status (0 only when every function is the
// library's, identical, of this version and callable).
int print_status(const Context& cx, Connection& c, const Snapshot& snap, const std::vector<Row>& rows, const std::string& marker);

}  // namespace vexal_db
