#include "support/TestDatabase.h"

#include "platform/core/Error.h"
#include "platform/db/Schema.h"

#include <QFile>
#include <QTemporaryDir>

using namespace zentaro;
using zentaro::test::DatabaseTest;

namespace {

class ConnectionTest : public DatabaseTest
{
protected:
    QString errorOf(const QString &statement)
    {
        try {
            connection->execute(statement);
        } catch (const Error &error) {
            return error.description();
        }
        return {};
    }
    void addBranch(const QString &key)
    {
        connection->run(QStringLiteral("INSERT INTO Sucursal (Sc_Cve_Sucursal, Sc_Descripcion, Es_Cve_Estado) "
                                       "VALUES (?, 'Sucursal', 'AC')"), {key});
    }
    int branchCount()
    {
        return connection->select(QStringLiteral("SELECT count(*) AS n FROM Sucursal")).textAt(0).toInt();
    }
};

TEST_P(ConnectionTest, SqlServerStyleTextGivesTheSameRows)
{
    connection->run(QStringLiteral("INSERT INTO Venta_Encabezado (Vn_Folio, Vn_Precio_Neto_Importe, Vn_Credito) VALUES ('A', 1.005, 'SI')"));
    connection->run(QStringLiteral("INSERT INTO Venta_Encabezado (Vn_Folio, Vn_Precio_Neto_Importe, Vn_Credito) VALUES ('B', 2.675, '')"));
    Recordset rs = connection->execute(QStringLiteral(
        "SELECT SUM(CAST(Venta_Encabezado.Vn_Precio_Neto_Importe AS Decimal(18,2))) AS SUM_Importe, "
        "ISNULL(SUM(CASE Vn_Credito WHEN 'SI' THEN 1 ELSE 0 END), 0) AS Creditos, "
        "ISNULL(MAX(Fc_Folio), 'ninguna') AS Factura FROM Venta_Encabezado"));
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.text(QStringLiteral("sum_importe")), QStringLiteral("3.69"));   // 1.01 + 2.68
    EXPECT_EQ(rs.text(QStringLiteral("CREDITOS")), QStringLiteral("1"));
    EXPECT_EQ(rs.text(QStringLiteral("Factura")), QStringLiteral(""));
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    EXPECT_THROW(rs.text(QStringLiteral("Factura")), Error);
}

TEST_P(ConnectionTest, ARecordsetSurvivesOtherStatementsWhileItIsRead)
{
    for (const char *key : {"S1", "S2", "S3"})
        addBranch(QString::fromLatin1(key));
    Recordset outer = connection->execute(QStringLiteral("SELECT Sc_Cve_Sucursal FROM Sucursal ORDER BY Sc_Cve_Sucursal"));
    QStringList seen;
    for (; !outer.eof(); outer.moveNext()) {
        seen << outer.text(QStringLiteral("Sc_Cve_Sucursal"));
        connection->execute(QStringLiteral("UPDATE Sucursal SET Sc_Descripcion = 'x' WHERE Sc_Cve_Sucursal = '%1'").arg(seen.last()));
        EXPECT_EQ(branchCount(), 3);
    }
    EXPECT_EQ(seen, (QStringList {QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3")}));
}

TEST_P(ConnectionTest, LargeSumsStayExact)
{
    QVariantList folios, amounts;
    std::int64_t cents = 0;
    for (int i = 0; i < 100000; ++i) {
        folios << QStringLiteral("N%1").arg(i);
        const int amount = 1 + (i * 7919) % 99999;   // 0.01 .. 999.99
        amounts << QStringLiteral("%1.%2").arg(amount / 100).arg(amount % 100, 2, 10, QLatin1Char('0'));
        cents += amount;
    }
    {
        TransactionGuard transaction(*connection);
        connection->insertRows(QStringLiteral("Venta_Encabezado"),
                               {QStringLiteral("Vn_Folio"), QStringLiteral("Vn_Impuesto_Importe")}, {folios, amounts});
        transaction.commit();
    }
    Recordset rs = connection->execute(
        QStringLiteral("SELECT SUM(CAST(Vn_Impuesto_Importe AS Decimal(18,2))) AS total FROM Venta_Encabezado"));
    EXPECT_EQ(rs.decimal(QStringLiteral("total")).toFixed(9),
              Decimal::fromUnits(cents * 10000).toFixed(9));
}

TEST_P(ConnectionTest, RefusesTwoStatementsAndReportsTheEnginesText)
{
    const QString twice = errorOf(QStringLiteral("SELECT 1; SELECT 2"));
    EXPECT_TRUE(twice.contains(QStringLiteral("más de un comando"))) << twice.toStdString();
    addBranch(QStringLiteral("S1"));
    EXPECT_FALSE(errorOf(QStringLiteral("DELETE FROM Sucursal; ")).contains(QStringLiteral("comando")));
    EXPECT_EQ(branchCount(), 0);

    const QString missing = errorOf(QStringLiteral("SELECT * FROM Tabla_Que_No_Existe"));
    EXPECT_TRUE(missing.contains(QStringLiteral("tabla_que_no_existe"), Qt::CaseInsensitive)) << missing.toStdString();
}

TEST_P(ConnectionTest, RollbackLeavesNothingAndQuotesNeverEnterAKey)
{
    {
        TransactionGuard guard(*connection);
        addBranch(QStringLiteral("S2"));
        connection->execute(QStringLiteral("UPDATE Sucursal SET Sc_Descripcion = 'Otra' WHERE Sc_Cve_Sucursal = 'S2'"));
        EXPECT_THROW(addBranch(QStringLiteral("O'Brien")), Error);   // refused by the key's CHECK
    }   // leaving without commit rolls S2 back
    EXPECT_EQ(branchCount(), 0);
    EXPECT_FALSE(connection->inTransaction());
    EXPECT_FALSE(errorOf(QStringLiteral("INSERT INTO Cliente (Cl_Cve_Cliente) VALUES ('a''b')")).isEmpty());
}

TEST_P(ConnectionTest, CommandTimeoutStopsALongStatement)
{
    connection->setCommandTimeout(1);
    const QString slow = GetParam() == Engine::Postgres
        ? QStringLiteral("SELECT pg_sleep(5)")
        : QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT max(i) FROM n");
    const QString error = errorOf(slow);
    EXPECT_FALSE(error.isEmpty());
    connection->setCommandTimeout(30);
    EXPECT_EQ(connection->execute(QStringLiteral("SELECT 1 AS uno")).text(QStringLiteral("uno")), QStringLiteral("1"));
}

TEST_P(ConnectionTest, TracesTheTextAsComposed)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("trace.sql"));
    qputenv("ZENTARO_SQL_TRACE", file.toLocal8Bit());
    connection->execute(QStringLiteral("SELECT ISNULL(NULL, 'x') AS a\nFROM Sucursal"));
    qunsetenv("ZENTARO_SQL_TRACE");
    QFile trace(file);
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(trace.readAll()), QStringLiteral("SELECT ISNULL(NULL, 'x') AS a\\nFROM Sucursal\n"));
}

TEST_P(ConnectionTest, TracesWhatTheSuiteRunsAsWellAsTheScreens)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("trace.sql"));
    qputenv("ZENTARO_SQL_TRACE", file.toLocal8Bit());
    {
        TransactionGuard transaction(*connection);
        connection->run(QStringLiteral("INSERT INTO Sucursal (Sc_Cve_Sucursal, Sc_Descripcion) VALUES (?, ?)"),
                        {QStringLiteral("S1"), QStringLiteral("Centro")});
        connection->select(QStringLiteral("SELECT count(*) AS n FROM Sucursal WHERE Sc_Cve_Sucursal = ?"),
                           {QStringLiteral("S1")});
        connection->runBatch(QStringLiteral("INSERT INTO Venta_Encabezado (Vn_Folio, Vn_Impuesto_Importe) VALUES (?, ?)"),
                             {{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
                              {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}});
        transaction.commit();
    }
    qunsetenv("ZENTARO_SQL_TRACE");
    QFile trace(file);
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(trace.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("BEGIN")));
    EXPECT_EQ(lines.at(1), QStringLiteral("INSERT INTO Sucursal (Sc_Cve_Sucursal, Sc_Descripcion) VALUES (?, ?)"
                                          "\t-- valores: S1 | Centro"));
    EXPECT_EQ(lines.at(2), QStringLiteral("SELECT count(*) AS n FROM Sucursal WHERE Sc_Cve_Sucursal = ?\t-- valores: S1"));
    // The batch is seen once, with its rows, however the engine sends them (COPY on PostgreSQL).
    EXPECT_TRUE(lines.at(3).contains(QStringLiteral("Venta_Encabezado (Vn_Folio, Vn_Impuesto_Importe)"))) << lines.at(3).toStdString();
    EXPECT_TRUE(lines.at(3).endsWith(QStringLiteral("\t-- filas: 3"))) << lines.at(3).toStdString();
    EXPECT_EQ(lines.at(4), QStringLiteral("COMMIT"));
}

TEST_P(ConnectionTest, AnObserverRefusesAStatementAsTheEngineWould)
{
    struct Refuser final : StatementObserver
    {
        QList<Statement::Kind> kinds;
        void aboutToRun(const Statement &statement) override
        {
            kinds << statement.kind;
            if (statement.text.startsWith(QLatin1String("UPDATE")))
                throw Error(QStringLiteral("rechazada"));
        }
    };
    auto refuser = std::make_shared<Refuser>();
    connection->addObserver(refuser);
    connection->beginTrans();
    addBranch(QStringLiteral("S1"));
    EXPECT_EQ(errorOf(QStringLiteral("UPDATE Sucursal SET Sc_Descripcion = 'x'")), QStringLiteral("rechazada"));
    EXPECT_TRUE(connection->transactionFailed());
    connection->rollbackTrans();
    connection->removeObserver(refuser.get());
    connection->define(QStringLiteral("CREATE TABLE Observada (a INTEGER)"));
    EXPECT_EQ(branchCount(), 0);
    using K = Statement::Kind;
    EXPECT_EQ(refuser->kinds, (QList<K> {K::Control, K::Bound, K::ScreenText}));
}

TEST_P(ConnectionTest, NamesItsDatabaseAndChecksTheSchemaVersion)
{
    EXPECT_FALSE(connection->defaultDatabase().isEmpty());
    EXPECT_NO_THROW(schema::verify(*connection));
    EXPECT_THROW(schema::create(*connection), Error);   // never over an existing schema
    connection->run(QStringLiteral("UPDATE Zentaro_Version SET Zv_Version = 99"));
    try {
        schema::verify(*connection);
        FAIL() << "a schema of another version was accepted";
    } catch (const Error &error) {
        EXPECT_TRUE(error.description().contains(QStringLiteral("versión 99"))) << error.what();
    }
}

ZENTARO_ON_BOTH_ENGINES(ConnectionTest);

TEST(ConnectionOpen, ExplainsMissingFilesUnreachableServersAndLockedFiles)
{
    QTemporaryDir dir;
    const ConnectionUrl missing = ConnectionUrl::parse(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("no.sqlite")));
    try {
        Connection::open(missing);
        FAIL() << "a missing database was opened";
    } catch (const Error &error) {
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("No existe la base de datos")));
    }
    EXPECT_FALSE(QFile::exists(missing.path));   // and it was not created by the attempt

    QFile notADatabase(dir.filePath(QStringLiteral("texto.sqlite")));
    ASSERT_TRUE(notADatabase.open(QIODevice::WriteOnly));
    notADatabase.write(QByteArray(4096, 'x'));
    notADatabase.close();
    EXPECT_THROW(Connection::open(ConnectionUrl::parse(notADatabase.fileName())), Error);

    ConnectionUrl unreachable = ConnectionUrl::parse(QStringLiteral("postgresql://zentaro:zentaro@127.0.0.1:1/zentaro_test"));
    EXPECT_THROW(Connection::open(unreachable), Error);

    // A new database may be the first file of its folder, as the demo's is on a new machine.
    const ConnectionUrl file = ConnectionUrl::parse(dir.filePath(QStringLiteral("nueva/carpeta/lock.sqlite")));
    auto holder = Connection::open(file, Connection::OpenMode::Create);
    schema::create(*holder);
    auto other = Connection::open(file);
    other->setCommandTimeout(1);
    holder->beginTrans();
    holder->run(QStringLiteral("INSERT INTO Sucursal (Sc_Cve_Sucursal) VALUES ('S1')"));
    try {
        other->run(QStringLiteral("INSERT INTO Sucursal (Sc_Cve_Sucursal) VALUES ('S2')"));
        FAIL() << "wrote through a lock";
    } catch (const Error &error) {
        // The clerk reads what to do; "database is locked" stays in the log.
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("La base de datos está ocupada"))) << error.what();
    }
    holder->rollbackTrans();
}

} // namespace
