#pragma once
// The code the README shows, read for the tests that keep it equal to code
// that compiles: a block marked in a source file, and the README's C++ fences.
//
//   marked block   the lines strictly between "// README <name> begin" and
//                  "// README <name> end", each marker alone on its line;
//                  the indent all its lines share is dropped, so a block
//                  inside a function reads as the README shows it
//   shown          some ```cpp fence of the README holds the block's lines,
//                  consecutive and whole (trailing blanks aside)

#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace readme {

// The file's text as UTF-8; empty when it cannot be read.
inline QString ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

inline QString TrimEnd(const QString& line) {
    qsizetype n = line.size();
    while (n > 0 && line.at(n - 1).isSpace()) --n;
    return line.left(n);
}

// The block's lines without the indent they share; empty when a marker is missing or the block is.
inline QStringList MarkedBlock(const QString& source, const QString& name) {
    const QStringList lines = source.split('\n');
    const QString begin = "// README " + name + " begin", end = "// README " + name + " end";
    const auto b = std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.trimmed() == begin; });
    if (b == lines.end()) return {};
    const auto e = std::find_if(b + 1, lines.end(), [&](const QString& l) { return l.trimmed() == end; });
    if (e == lines.end()) return {};
    QStringList block;
    qsizetype indent = std::numeric_limits<qsizetype>::max();
    for (auto it = b + 1; it != e; ++it) {
        block << TrimEnd(*it);
        const QString& l = block.last();
        if (!l.isEmpty()) indent = std::min(indent, l.size() - l.trimmed().size());
    }
    for (QString& l : block) l = l.mid(std::min(indent, l.size()));
    while (!block.isEmpty() && block.first().isEmpty()) block.removeFirst();
    while (!block.isEmpty() && block.last().isEmpty()) block.removeLast();
    return block;
}

// The bodies of the ```cpp fences, in order, each as its lines.
inline QList<QStringList> CppFences(const QString& markdown) {
    QList<QStringList> fences;
    bool inside = false;
    for (const QString& line : markdown.split('\n')) {
        const QString t = line.trimmed();
        if (!inside && t == "```cpp") {
            inside = true;
            fences.append(QStringList());
        } else if (inside && t == "```") {
            inside = false;
        } else if (inside) {
            fences.last() << TrimEnd(line);
        }
    }
    return fences;
}

inline bool Shows(const QString& markdown, const QStringList& block) {
    if (block.isEmpty()) return false;
    for (const QStringList& fence : CppFences(markdown))
        for (qsizetype i = 0; i + block.size() <= fence.size(); ++i)
            if (fence.mid(i, block.size()) == block) return true;
    return false;
}

}  // namespace readme
