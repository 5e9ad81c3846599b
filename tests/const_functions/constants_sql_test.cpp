// Constants through the engine: c is an INTEGER, pi is ours and not the
// built-in function.
#include "engine.h"

#include <gtest/gtest.h>

namespace {

TEST(ConstantsSql, Types) {
    auto& db = vxtest::Database::shared();
    if (!vxtest::udr_front_end()) {  // the legacy declaration's own catalogue entries
        EXPECT_EQ(db.value("(SELECT TRIM(t.rdb$type_name) FROM rdb$function_arguments a JOIN rdb$types t "
                           "ON t.rdb$field_name = 'RDB$FIELD_TYPE' AND t.rdb$type = a.rdb$field_type "
                           "WHERE a.rdb$function_name = 'C' AND a.rdb$argument_position = 0)"),
                  "LONG");
        EXPECT_EQ(db.value("(SELECT rdb$module_name FROM rdb$functions WHERE rdb$function_name = 'PI')"), "vexal");
    } else {
        EXPECT_EQ(db.value("(SELECT TRIM(rdb$entrypoint) FROM rdb$functions WHERE rdb$function_name = 'PI')"),
                  "vexal_udr!pi");
    }
    EXPECT_EQ(db.value("c() / 1000"), "299792");  // integer division
    EXPECT_EQ(db.value("\"PI\"()"), "3.141592653589793");
}

}  // namespace
