#pragma once
// Where quadrix-export writes, as a device that either ends with the whole
// file standing at the target or leaves the target as it was.
//
// - A regular file, a name not yet taken, or a symbolic link to a regular
//   file: written under a temporary name in the same folder, then, at
//   Commit, synced to the disk and renamed over the target (over the file a
//   link points to, so the link stays a link). Anything that fails on the
//   way leaves the target untouched and removes the temporary file.
// - A FIFO or a character device (a pipe, /dev/stdout, a terminal): written
//   to as it stands, as a stream; it is never replaced. A stream cannot be
//   taken back: a failure shows as an error, the bytes already written stay
//   with the reader.
// - Anything else that exists (a folder, a block device, a socket): refused.
//
// Every write, the sync and the rename are checked; a failure's text is the
// system's own ("No space left on device", "File too large") in errorString().

#include <QIODevice>
#include <QString>

class OutputFile : public QIODevice {
public:
    enum class Kind { File, Stream };

    explicit OutputFile(QString target);
    ~OutputFile() override;  // removes the temporary file of an uncommitted export

    // Opens for writing; false with errorString() saying why.
    bool Open();
    Kind TargetKind() const { return kind_; }
    // Puts the file in place (a stream is closed); false with errorString()
    // saying why, also when an earlier write failed.
    bool Commit();
    // Drops what was written to a file; a stream is closed.
    void Cancel();

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool fail(int error, const QString& what = {});  // records the first failure; always false
    void discard();

    QString target_;
    QByteArray destination_;  // the path the file is renamed to
    QByteArray temporary_;    // the file being written, until it is renamed
    Kind kind_ = Kind::File;
    int fd_ = -1;
    bool failed_ = false;
};
