#include "demo/export/OutputFile.h"

#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The permissions a file made by open(2) would get: 0666 less the umask.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

OutputFile::OutputFile(QString target) : target_(std::move(target)) {}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::fail(int error, const QString& what) {
    if (!failed_) {
        if (what.isEmpty()) setErrorString(systemText(error));
        else setErrorString(error ? what + QStringLiteral(": ") + systemText(error) : what);
    }
    failed_ = true;
    return false;
}

bool OutputFile::Open() {
    const QByteArray path = QFile::encodeName(target_);
    struct stat st {};
    mode_t mode = newFileMode();
    if (::stat(path.constData(), &st) == 0) {
        if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
            // O_NOCTTY: a terminal named as the target must not become ours.
            fd_ = ::open(path.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd_ < 0) return fail(errno, QStringLiteral("cannot open it"));
            kind_ = Kind::Stream;
            return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        }
        if (S_ISDIR(st.st_mode)) return fail(EISDIR);
        if (!S_ISREG(st.st_mode))
            return fail(0, QStringLiteral("it is neither a regular file nor a stream (a FIFO or a character device)"));
        // A link's file is replaced, the link stays.
        char resolved[PATH_MAX];
        if (!::realpath(path.constData(), resolved)) return fail(errno);
        destination_ = resolved;
        mode = st.st_mode & 07777;
    } else if (errno == ENOENT) {
        destination_ = path;
    } else {
        return fail(errno);
    }
    const QFileInfo info(QFile::decodeName(destination_));
    temporary_ = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        temporary_.clear();
        return fail(errno);
    }
    if (::fchmod(fd_, mode) != 0) {
        const int error = errno;
        discard();
        return fail(error);
    }
    kind_ = Kind::File;
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 OutputFile::writeData(const char* data, qint64 size) {
    if (failed_ || fd_ < 0) return -1;
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, static_cast<size_t>(size - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
            return -1;
        }
        // A write of 0 bytes to a file means no more room; write(2) says so with
        // an error only on the next call, which would be made with nothing new.
        if (n == 0) {
            fail(ENOSPC);
            return -1;
        }
        done += n;
    }
    return done;
}

bool OutputFile::Commit() {
    if (fd_ < 0) return fail(EBADF);
    if (failed_) {
        discard();
        return false;
    }
    QIODevice::close();
    const bool file = kind_ == Kind::File;
    // The data on the disk before the name points at it: a crash after the
    // rename must not leave an empty file where the old one stood.
    if (file && ::fsync(fd_) != 0) {
        const int error = errno;
        discard();
        return fail(error);
    }
    const int closed = ::close(fd_);
    const int closeError = errno;
    fd_ = -1;
    if (closed != 0) {
        discard();
        return fail(closeError);
    }
    if (!file) return true;
    if (::rename(temporary_.constData(), destination_.constData()) != 0) {
        const int error = errno;
        discard();
        return fail(error);
    }
    temporary_.clear();
    return true;
}

void OutputFile::Cancel() { discard(); }

void OutputFile::discard() {
    if (isOpen()) QIODevice::close();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.isEmpty()) ::unlink(temporary_.constData());
    temporary_.clear();
}
