#pragma once
// The Extended JSON form of a record (relaxed): one key per property in declaration
// order, timestamps as {"$date": ISO text}, lists as arrays, absent values as null,
// linked records as their own form.

#include <functional>

#include "core/json.h"
#include "platform/object_db/object.h"

namespace object_db {



Json toEJson(const Object& record);
// Requires a map holding the primary key and every non-optional property without a
// declared default; throws object_db::Error otherwise. `classOf` finds linked classes.
Object fromEJson(const ClassSchema& schema, const Json& json,
                 const std::function<const ClassSchema*(const QString&)>& classOf = {});

}  // namespace object_db
