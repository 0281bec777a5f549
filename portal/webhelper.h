#pragma once

#include <QObject>

#include <functional>

// The object portal scripts reach as the global `webHelper`. Every call asks the gate first, so a
// page or frame of another origin than the portal's gets nothing done.
class WebHelper : public QObject
{
    Q_OBJECT

public:
    using Gate = std::function<bool()>;
    explicit WebHelper(QObject *parent = nullptr) : QObject(parent) {}
    void setGate(Gate gate) { m_gate = std::move(gate); }

signals:
    void onFormSubmit();

public slots:
    void formSubmit();
    void doReboot();
    void doShutdown();

private:
    bool allowed() const;
    Gate m_gate;
};
