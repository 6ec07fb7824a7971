#pragma once

#include <QWidget>

// The main window.
class MainView final : public QWidget
{
    Q_OBJECT
public:
    explicit MainView(QWidget *parent = nullptr);
};
