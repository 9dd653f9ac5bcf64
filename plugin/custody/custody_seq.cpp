/*
 * Serves repeated reads from statements prepared once: a lookup by key and a sequence's next
 * number, both on the session found through a connection alias. A lookup copies its row out before
 * its statement is reset, so the result outlives the cursor and the next key can run at once.
 */
#include "custody/custody_seq.h"

#include "iface/erro_sessao.h"

namespace kuvra {

kdb::Session &sessionOf(const QString &alias)
{
    kdata::Database *db = kdata::Database::findByAlias(alias);
    if (!db)
        throw kdata::DataError(QStringLiteral("Database '%1' not found").arg(alias));
    return *db->session();
}

Lookup::Lookup(kdb::Session &s, const char *sql) : st_(s.prepare(QString::fromUtf8(sql))) {}

Lookup::~Lookup() = default;

bool Lookup::run(const QString &value)
{
    // Resets the statement on each way out, also when bind or step throws.
    struct Done {
        kdb::Statement &st;
        ~Done() { st.reset(); }
    } done{*st_};
    // Cleared before the query so that a miss or an error cannot leave the previous key's values
    // readable.
    row_.clear();
    st_->bind(0, value);
    if (!st_->step())
        return false;
    const int n = st_->columnCount();
    for (int i = 0; i < n; ++i)
        row_.push_back(st_->value(i));
    return true;
}

SequenceReader::SequenceReader(kdb::Session &s, const QString &name) : name_(name.trimmed())
{
    try {
        st_ = s.prepare(QStringLiteral("SELECT ") + name_ + QStringLiteral(".NEXTVAL SEQUENCIAL FROM DUAL"));
    } catch (...) {
        // Reported at the first number asked, as a dataset opening it would.
    }
}

SequenceReader::~SequenceReader() = default;

double SequenceReader::next()
{
    try {
        // Empty when the constructor's prepare failed; the error without text only leads into the
        // handlers below.
        if (!st_)
            throw kdata::DataError(QString());
        st_->reset();
        if (!st_->step())
            throw kdata::DataError(QString());
        const double v = st_->value(0).toDouble();
        st_->reset();
        return v;
    } catch (const std::exception &e) {
        // A held record or a lost connection is no missing sequence.
        if (!mensagemSessao(QString::fromUtf8(e.what())).isEmpty())
            throw;
        throw kdata::DataError(QStringLiteral("Sequence ") + name_ + QStringLiteral(" não existe!"));
    } catch (...) {
        throw kdata::DataError(QStringLiteral("Sequence ") + name_ + QStringLiteral(" não existe!"));
    }
}

}   // namespace kuvra
