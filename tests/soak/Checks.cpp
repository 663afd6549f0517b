#include "Checks.h"

#include "Oracle.h"

#include <Quadrix/ui/Application.h>

#include <QImage>
#include <QRegularExpression>

#include <algorithm>

namespace soak {

Totals totals;

bool Documented(const QString& text) {
    static const QRegularExpression known(
        "^(?:[XYZ]: Field '[^']*' not found"
        "|[XYZ]: Cannot perform this operation on a closed dataset"
        "|Z: Cannot edit an empty dataset"
        "|Variant array index out of bounds"
        "|Variant is not an array"
        "|Grid index out of range)$");
    return known.match(text).hasMatch();
}

QString CellText(const CellKey& k) { return QString("(%1, %2)").arg(k.col).arg(k.row); }

const Totals& RunTotals() { return totals; }

namespace {

QString Texts(const std::map<CellKey, QString>& m) {
    QStringList out;
    for (const auto& [k, v] : m) out << CellText(k) + "=\"" + v + "\"";
    return out.join(' ');
}

// The cells where two text maps differ.
QString Difference(const std::map<CellKey, QString>& want, const std::map<CellKey, QString>& got) {
    std::map<CellKey, QString> a, b;
    for (const auto& [k, v] : want)
        if (!got.count(k) || got.at(k) != v) a[k] = v;
    for (const auto& [k, v] : got)
        if (!want.count(k) || want.at(k) != v) b[k] = v;
    return "expected " + Texts(a) + " but drew " + Texts(b);
}

void CheckReports(World& w, Check& check) {
    // Each raise that reached Qt's hands is reported once. A paint error may
    // stay quiet when it repeats one met since the last clean whole paint, or
    // while another paint error of the grid still waits for its box: a grid
    // whose every paint fails must not open box after box.
    std::vector<QString> eventRaises;          // raised by mouse and key handling, not yet reported
    std::vector<std::pair<QString, bool>> paintRaises;  // raised by paints, not yet reported; true when it may stay quiet
    QStringList unexplained;                   // reports without a raise
    for (const LogEntry& entry : w.log) {
        switch (entry.kind) {
        case LogEntry::CleanPaint:
            if (entry.raise.paint) w.paintRaisedSinceClean.clear();
            break;
        case LogEntry::Raised: {
            const Raise& r = entry.raise;
            ++totals.errorsSeen;
            check(Documented(r.text), "documented errors only", "raised: " + r.text);
            if (!r.paint) {
                eventRaises.push_back(r.text);
                break;
            }
            bool waiting = false;
            for (const auto& p : paintRaises) waiting = waiting || !p.second;
            paintRaises.push_back({r.text, waiting || w.paintRaisedSinceClean.count(r.text) > 0});
            w.paintRaisedSinceClean.insert(r.text);
            break;
        }
        case LogEntry::Reported: {
            const QString& shown = entry.raise.text;
            auto same = [&](const QString& raised) { return TApplication::ErrorText(raised) == shown; };
            if (auto it = std::find_if(eventRaises.begin(), eventRaises.end(), same); it != eventRaises.end()) {
                eventRaises.erase(it);
            } else if (auto p = std::find_if(paintRaises.begin(), paintRaises.end(), [&](const auto& x) { return same(x.first); });
                       p != paintRaises.end()) {
                paintRaises.erase(p);
            } else {
                unexplained.push_back(shown);
            }
            break;
        }
        }
    }
    for (const QString& t : eventRaises) check(false, "each error reported once", "raised but never reported: " + t);
    for (const auto& [t, mayBeQuiet] : paintRaises)
        check(mayBeQuiet, "each error reported once", "a paint raised it, never reported: " + t);
    check(unexplained.empty(), "each error reported once", "reported without a raise: " + unexplained.join(" | "));
}

}  // namespace

void CheckRepaint(World& w, Check& check) {
    SoakGrid& g = *w.grid;
    // A paint the step left pending runs now; what it raises and reports is
    // the step's and must reach the bookkeeping (the grid remembers what it
    // has shown), not vanish with the log.
    const std::size_t checked = w.log.size();  // CheckAfter went through these
    w.Settle();
    w.log.erase(w.log.begin(), w.log.begin() + static_cast<std::ptrdiff_t>(checked));
    CheckReports(w, check);
    w.log.clear();
    w.dialogs.clear();
    w.seenZ.clear();
    w.seenX.clear();
    w.seenY.clear();
    w.selects.clear();
    g.Invalidate();
    const Expected e = Simulate(w, true);
    w.wholePaint = true;
    g.viewport()->repaint();
    w.wholePaint = false;
    w.Settle();
    ++totals.repaints;
    if (g.Active()) ++totals.activeRepaints;

    std::vector<QString> raised;
    for (const LogEntry& l : w.log)
        if (l.kind == LogEntry::Raised && l.raise.paint) raised.push_back(l.raise.text);
    if (e.error) {
        check(raised.size() == 1 && raised[0] == *e.error, "a failing paint raises its error",
              "expected \"" + *e.error + "\", raised: " + QStringList(raised.begin(), raised.end()).join(" | "));
        CheckReports(w, check);
        return;
    }
    check(raised.empty(), "a clean paint raises nothing", "raised: " + QStringList(raised.begin(), raised.end()).join(" | "));
    CheckReports(w, check);
    if (!g.Active()) {
        check(w.seenZ.empty() && w.seenX.empty() && w.seenY.empty() && w.selects.empty(), "an inactive grid draws nothing",
              "drew " + Texts(w.seenZ) + Texts(w.seenX) + Texts(w.seenY));
        return;
    }
    ++totals.cleanActiveRepaints;
    totals.cellsCompared += static_cast<long>(e.z.size());
    check(w.seenZ == e.z, "data cells show the first Z record with their keys", Difference(e.z, w.seenZ));
    check(w.seenX == e.x, "headers show the X records", Difference(e.x, w.seenX));
    check(w.seenY == e.y, "fixed columns show the Y records", Difference(e.y, w.seenY));
    if (e.select) {
        check(w.selects.size() == 1 && w.selects[0].first == e.select->first && w.selects[0].second == e.select->second,
              "a repaint reports the current cell once",
              QString("expected \"%1\", got %2 reports%3")
                  .arg(e.select->first)
                  .arg(w.selects.size())
                  .arg(w.selects.empty() ? QString() : ", first \"" + w.selects[0].first + "\""));
    } else {
        check(w.selects.empty(), "a repaint reports the current cell once",
              QString("the current cell has no Z record, yet %1 reports").arg(w.selects.size()));
    }

    // The picture: no stale text in cells without one, text where there is one,
    // and the highlight colours of the selected column.
    const QImage& img = g.Surface();
    const int vw = g.viewport()->width(), vh = g.viewport()->height();
    const int fc = g.FixedCols(), fr = g.FixedRows();
    for (int r = fr; r < g.RowCount(); ++r) {
        for (int c = fc; c < g.ColCount(); ++c) {
            const TRect rect = g.CellRect(c, r);
            if (rect.IsEmpty() || rect.Right > vw || rect.Bottom > vh || rect.Width() < 8 || rect.Height() < 8) continue;
            if (g.EditorMode() && c == g.Col() && r == g.Row()) continue;
            const CellKey k{c, r};
            // The background where text cannot be: text starts 3 pixels in on columns 0 to 2 and
            // stops 5 pixels short of the right edge on the others, so a narrow cell's number
            // covers its left margin. Both points lie inside the cursor frame.
            const QRgb bg = img.pixel(c <= 2 ? rect.Left + 2 : rect.Right - 3, rect.Top + 2);
            bool uniform = true;
            for (int py = rect.Top + 2; uniform && py < rect.Bottom - 2; ++py)
                for (int px = rect.Left + 2; uniform && px < rect.Right - 2; ++px) uniform = img.pixel(px, py) == bg;
            const bool hasText = e.z.count(k) && !e.z.at(k).isEmpty();
            check(uniform != hasText, "the picture matches the texts",
                  QString("cell %1 %2").arg(CellText(k), hasText ? "shows no text for \"" + e.z.at(k) + "\"" : "shows text it has not"));
            // A grid with an unbound axis draws nothing, highlight included.
            const bool drawn = w.Bound(AxisX) && w.Bound(AxisY) && w.Bound(AxisZ);
            if (drawn && g.SelectedCol() > 0 && c == g.SelectedCol()) {
                if (!e.located.count(k))
                    check(bg == qRgb(0xD0, 0xD0, 0xD0), "the highlight colours", "no record, not D0D0D0 at " + CellText(k));
                else if (e.z.count(k))
                    check(bg == qRgb(0xA0, 0xA0, 0xA0), "the highlight colours", "a record, not A0A0A0 at " + CellText(k));
            }
            if (drawn && g.IsActiveControl() && c == g.Col() && r == g.Row())
                check(img.pixel(rect.Left + 1, rect.Top + 1) == ColorToQColor(g.CursorColor()).rgb(),
                      "the focused cell has the cursor frame", CellText(k));
        }
    }
}

void CheckAfter(World& w, Check& check) {
    SoakGrid& g = *w.grid;
    check(g.Col() >= 0 && g.Col() < g.ColCount() && g.Row() >= 0 && g.Row() < g.RowCount(),
          "the current cell lies inside the grid",
          QString("(%1, %2) in %3 x %4").arg(g.Col()).arg(g.Row()).arg(g.ColCount()).arg(g.RowCount()));
    check(g.FixedCols() >= g.ColCount() || g.Col() >= g.FixedCols(),
          "the current cell is never in a fixed column",
          QString("column %1 with %2 fixed").arg(g.Col()).arg(g.FixedCols()));
    const TGridRect sel = g.Selection();
    check(sel.Left <= g.Col() && g.Col() <= sel.Right && sel.Top <= g.Row() && g.Row() <= sel.Bottom &&
              sel.Left >= 0 && sel.Top >= 0 && sel.Right < g.ColCount() && sel.Bottom < g.RowCount(),
          "the selection holds the current cell and lies inside the grid",
          QString("(%1, %2)-(%3, %4)").arg(sel.Left).arg(sel.Top).arg(sel.Right).arg(sel.Bottom));
    if (g.Active()) {
        const QString shown[3] = {g.VisibleField_X(),
                                  g.VisibleField_Y().Count() > 0 ? g.VisibleField_Y()[0] : QString(),
                                  g.VisibleField_Z()};
        for (int a = 0; a < 3; ++a) {
            const bool open = w.Bound(a) && w.GridSource(a)->DataSet()->Active();
            // The checks watch the open state, not the settings: an axis that went
            // while its shown field was empty stays unwatched until the next activation.
            if (open) w.unwatched[a] = false;
            if (!open && shown[a].isEmpty()) w.unwatched[a] = true;
            if (!shown[a].isEmpty() && !w.unwatched[a])
                check(open, "an active grid has its shown data sets open",
                      QString("%1 is %2").arg(w.TableOf(a).name, w.Bound(a) ? "closed" : "unbound"));
        }
    }
    for (const DialogRequest& d : w.dialogs)
        if (d.caption == kDataErrorCaption) check(false, "Data Error only from activation", d.text);
    CheckReports(w, check);
}

}  // namespace soak
