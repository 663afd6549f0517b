#pragma once
// The database engine: resolves an alias to a database and runs queries there.
//
// The alias table is the engine's own configuration, an INI file with a
// section [Aliases] of lines NAME=PATH (relative paths are taken relative to
// the file). Its path is $QUADRIX_ENGINE_CONFIG when set; otherwise the
// engine's built-in table applies, in which "DBDEMOS" names the sample
// database the build produces, found relative to the running executable.

#include <QString>

namespace DatabaseEngine {

// The database file an alias names; raises EDatabaseError for an unknown alias
// or a missing file, saying which.
QString ResolveAlias(const QString& alias);

}  // namespace DatabaseEngine
