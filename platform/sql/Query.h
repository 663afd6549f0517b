#pragma once
/// @file
/// A data set whose records are the result of an SQL text, run through the
/// database engine against the database its alias names. The whole result is
/// read into memory on Open; record numbers run 1, 2, 3, ... in result order.

#include <Quadrix/Export.h>
#include <Quadrix/data/DataSet.h>
#include <Quadrix/core/StringList.h>

/// A query read whole into memory at Open, through the database engine's alias.
class QUADRIX_SQL_EXPORT TQuery : public TDataSet {
public:
    explicit TQuery(QString name = {});  ///< closed, without alias or SQL
    ~TQuery() override;

    ///@{
    /// The database engine's alias the query runs on (DatabaseEngine.h).
    const QString& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const QString& alias) { databaseName_ = alias; }
    ///@}
    ///@{
    /// The lines are joined with line breaks when the query runs.
    TStringList& SQL() { return sql_; }
    const TStringList& SQL() const { return sql_; }
    ///@}
    void SetSQL(const TStringList& sql) { sql_.Assign(sql); }  ///< replaces the statement's lines

protected:
    /// Raises EDatabaseError with the engine's text; the query then stays closed.
    void InternalOpen() override;
    /// Releases the records read by the last Open.
    void InternalClose() override;

private:
    QString databaseName_;  ///< the engine's alias
    TStringList sql_;       ///< the query text, line by line
};
