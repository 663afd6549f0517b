#pragma once
// The same records behind each kind of data set that holds them itself, so
// the data-set and data-link cases run over every kind: a TMemDataSet filled
// in code, and a TModelDataSet over a QStandardItemModel.

#include <Quadrix/data/MemDataSet.h>
#include <Quadrix/data/ModelDataSet.h>

#include <QStandardItemModel>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

enum class DataSetKind { Memory, Model };

inline std::string KindName(DataSetKind kind) { return kind == DataSetKind::Memory ? "Memory" : "Model"; }

// One data set and the way to change its records.
class Records {
public:
    virtual ~Records() = default;
    virtual TDataSet& DataSet() = 0;
    // Only while closed. A model's field types follow its values instead.
    virtual void AddField(const QString& name, TFieldType type) = 0;
    // Allowed open or closed; one value per field.
    virtual void Append(const std::vector<Variant>& values) = 0;
    virtual void Clear() = 0;

    static std::unique_ptr<Records> Make(DataSetKind kind, const QString& name);
};

class MemRecords : public Records {
public:
    explicit MemRecords(const QString& name) : ds(name) {}
    TDataSet& DataSet() override { return ds; }
    void AddField(const QString& name, TFieldType type) override { ds.AddField(name, type); }
    void Append(const std::vector<Variant>& values) override { ds.AppendRecord(values); }
    void Clear() override { ds.ClearRecords(); }
    TMemDataSet ds;
};

class ModelRecords : public Records {
public:
    explicit ModelRecords(const QString& name) : ds(name) { ds.SetModel(&model); }
    TDataSet& DataSet() override { return ds; }
    void AddField(const QString& name, TFieldType) override {
        const int col = model.columnCount();
        model.setColumnCount(col + 1);
        model.setHorizontalHeaderItem(col, new QStandardItem(name));
    }
    void Append(const std::vector<Variant>& values) override {
        QList<QStandardItem*> row;
        for (const Variant& v : values) {
            auto* item = new QStandardItem;
            item->setData(ToQVariant(v), Qt::EditRole);
            row.append(item);
        }
        model.appendRow(row);
    }
    void Clear() override { model.removeRows(0, model.rowCount()); }
    QStandardItemModel model;
    TModelDataSet ds;  // after the model, so it goes first
};

inline std::unique_ptr<Records> Records::Make(DataSetKind kind, const QString& name) {
    if (kind == DataSetKind::Memory) return std::make_unique<MemRecords>(name);
    return std::make_unique<ModelRecords>(name);
}

#define QUADRIX_EVERY_DATA_SET_KIND ::testing::Values(DataSetKind::Memory, DataSetKind::Model)
