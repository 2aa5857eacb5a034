#include "support/TestDatabase.h"

#include "platform/core/Error.h"
#include "platform/db/Schema.h"

#include <QCoreApplication>
#include <QRandomGenerator>

namespace zentaro::test {

TestDatabase::TestDatabase(Engine engine) : m_engine(engine)
{
    if (engine == Engine::Sqlite) {
        m_url.engine = Engine::Sqlite;
        m_url.path = m_dir.filePath(QStringLiteral("test.sqlite"));
        return;
    }
    QString text = qEnvironmentVariable("ZENTARO_TEST_PG");
    if (text.isEmpty())
        text = QStringLiteral("postgresql://zentaro:zentaro@127.0.0.1:5432/zentaro_test");
    m_url = ConnectionUrl::parse(text);
    m_url.schema = QStringLiteral("t%1_%2").arg(QCoreApplication::applicationPid())
                       .arg(QRandomGenerator::global()->generate() % 1000000);
}

TestDatabase::~TestDatabase()
{
    if (m_engine != Engine::Postgres || !m_schemaCreated)
        return;
    try {
        ConnectionUrl admin = m_url;
        admin.schema.clear();
        auto connection = Connection::open(admin);
        connection->run(QStringLiteral("DROP SCHEMA IF EXISTS \"%1\" CASCADE").arg(m_url.schema));
    } catch (const Error &) {
        // Leaving a schema behind must not hide the test's own result.
    }
}

QString TestDatabase::urlText() const
{
    if (m_engine == Engine::Sqlite)
        return m_url.path;
    // A URL without a port leaves it to libpq.
    const QString port = m_url.port == -1 ? QString() : u':' + QString::number(m_url.port);
    QString text = QStringLiteral("postgresql://%1:%2@%3%4/%5?schema=%6")
                       .arg(m_url.user, m_url.password, m_url.host, port, m_url.database, m_url.schema);
    return text;
}

std::unique_ptr<Connection> TestDatabase::open(bool withSchema)
{
    const bool creating = !m_schemaCreated;
    auto connection = Connection::open(m_url, creating ? Connection::OpenMode::Create : Connection::OpenMode::MustExist);
    m_schemaCreated = true;
    if (creating && withSchema)
        schema::create(*connection);
    return connection;
}

void DatabaseTest::SetUp()
{
    database = std::make_unique<TestDatabase>(GetParam());
    try {
        connection = database->open();
    } catch (const Error &error) {
        FAIL() << "La base de pruebas no está disponible: " << error.what();
    }
}

void DatabaseTest::TearDown()
{
    connection.reset();
    database.reset();
}

} // namespace zentaro::test
