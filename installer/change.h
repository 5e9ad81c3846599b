// vexal-db install and uninstall on one database: the plan made from the
// catalogue as the change's own transaction sees it, its statements, the
// commit, and what the database holds afterwards.
#pragma once

#include <string>
#include <vector>

#include "catalogue.h"
#include "session.h"

namespace vexal_db {

// `probed`: the rows as the first read and the dialect 1 probe left them
// (which functions the dialect excludes). Returns the exit status.
int run_change(const Context& cx, Connection& c, const Share& share, const std::vector<Row>& probed, const std::string& marker);

}  // namespace vexal_db
