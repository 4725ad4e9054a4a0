#pragma once
// Placeholder until the real test server lands.
#include <QObject>
class TestServer : public QObject { Q_OBJECT };
