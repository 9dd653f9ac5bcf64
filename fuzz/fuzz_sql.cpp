// The dialect's translator and the block compiler on arbitrary text, then the
// statement itself on a demo database: any input ends in a result or an ORA
// error, never a crash, and leaves the session usable.

#include "platform/db/session.h"
#include "platform/db/translator.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

kdb::Session &session()
{
    static std::unique_ptr<kdb::Session> s = [] {
        auto made = kdb::Session::openMemory();
        made->loadDemoData();
        made->setStatementTimeLimit(200);   // an endless loop is a finding only when it is not stopped
        return made;
    }();
    return *s;
}

[[noreturn]] void broken(const char *what)
{
    std::fprintf(stderr, "sql fuzz: %s\n", what);
    std::abort();
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString sql = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        kdb::sql::translate(sql, kdb::sql::Context());
    } catch (const kdb::DbError &) {
    }
    kdb::Session &s = session();
    s.begin();
    try {
        s.execute(sql);
    } catch (const kdb::DbError &) {
    }
    s.rollback();
    if (s.scalar(QStringLiteral("SELECT COUNT(*) FROM DUAL")).toInt() != 1)
        broken("the session no longer answers");
    return 0;
}

// Seeds: statements of the suite's kinds and the inputs that once ended the process.
void writeSqlSeeds(const QString &folder)
{
    auto put = [&](const char *name, const QByteArray &text) {
        QFile f(QDir(folder).filePath(QLatin1String(name)));
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
    };
    put("select", "SELECT NVL(MAX(CODIGO_BANCO), 0) + 1 FROM KUVRA_FIN.BANCO WHERE UPPER(NOME) LIKE '%BRA%'");
    put("join",
        "SELECT A.NOME, B.NOME FROM KUVRA_FIN.AGENCIA A, KUVRA_FIN.BANCO B WHERE A.CODIGO_BANCO = B.CODIGO_BANCO(+) "
        "ORDER BY 1");
    put("with", "SELECT * FROM (WITH X AS (SELECT NOME FROM KUVRA_FIN.BANCO) SELECT * FROM X WHERE NOME IS NOT NULL)");
    put("block",
        "DECLARE v NUMBER := 0; CURSOR c IS SELECT CODIGO_BANCO FROM KUVRA_FIN.BANCO; BEGIN FOR r IN c LOOP "
        "v := v + r.CODIGO_BANCO; END LOOP; IF v > 0 THEN UPDATE KUVRA_FIN.BANCO SET NOME = NOME; END IF; "
        "EXCEPTION WHEN OTHERS THEN RAISE; END;");
    put("plain_block",
        "BEGIN KUVRA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia; DELETE "
        "KUVRA_FIS.INCONSISTENCIA_CONTABILIZACAO; END;");
    put("call_then_raise", "BEGIN FOO RAISE; END;");
    put("round", "SELECT ROUND(1.5, 1e10), TO_CHAR(1.5, 'FM99999999999999999999999999999999999999990.00') FROM DUAL");
    put("loop", "BEGIN LOOP NULL; END LOOP; END;");
    put("nested_parens", QByteArray(300, '(') + "1" + QByteArray(300, ')'));
    put("nested_blocks", QByteArray("BEGIN ").repeated(150) + "NULL;" + QByteArray(" END;").repeated(150));
    put("dates", "SELECT ADD_MONTHS(SYSDATE, 1e10), SYSDATE + 1e10, TO_NUMBER('inf') FROM DUAL");
}
