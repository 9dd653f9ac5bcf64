// Runs the fuzz entry over files and folders of seeds, for builds without
// libFuzzer. "--write-seeds DIR" writes the seed corpus.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdint>
#include <cstdio>

// Both harnesses define this same entry, so a program links just one of them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// The build defines this name as the linked harness's seed writer, for example writeSqlSeeds.
void KUVRA_FUZZ_SEEDS(const QString &folder);

int main(int argc, char **argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--write-seeds") {
        QDir().mkpath(QString::fromLocal8Bit(argv[2]));
        KUVRA_FUZZ_SEEDS(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    int runs = 0;
    for (int i = 1; i < argc; ++i) {
        const QFileInfo fi(QString::fromLocal8Bit(argv[i]));
        QStringList files;
        if (fi.isDir()) {
            // Sorting by name makes the replay order repeatable; subfolders are not entered.
            for (const QString &n : QDir(fi.filePath()).entryList(QDir::Files, QDir::Name))
                files << QDir(fi.filePath()).filePath(n);
        } else {
            files << fi.filePath();
        }
        for (const QString &f : files) {
            QFile in(f);
            if (!in.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(f));
                return 2;
            }
            const QByteArray bytes = in.readAll();
            // A broken rule aborts the process inside this call, so the final count is printed
            // only when each input got through.
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
            ++runs;
        }
    }
    std::printf("%d inputs replayed\n", runs);
    // Replaying nothing, as with an empty folder, returns 1 so that it cannot pass for success; an
    // unreadable file returns 2.
    return runs > 0 ? 0 : 1;
}
