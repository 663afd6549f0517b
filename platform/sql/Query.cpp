#include <Quadrix/sql/Query.h>

#include <Quadrix/sql/DatabaseEngine.h>
#include "EngineDriver.h"
#include "SqlText.h"

TQuery::TQuery(QString name) : TDataSet(std::move(name)) {}

TQuery::~TQuery() = default;

void TQuery::InternalOpen() {
    const DatabaseEngine::TAliasTarget target = DatabaseEngine::FindAlias(databaseName_);
    const QString context = errorPrefix() + DatabaseEngine::QueryFailure(target);
    const QString sql = OneStatement(sql_.Text(), target.Driver, context);
    TEngineDriver::For(target, errorPrefix(), context)->ReadResult(sql, store());
}

void TQuery::InternalClose() { store().ClearRows(); }
