#pragma once

#include <QWidget>

#include <optional>

// A solid bar drawn where secret text is withheld; no width stretches it to its layout.
class RedactionBar final : public QWidget
{
    Q_OBJECT

public:
    RedactionBar(std::optional<int> width, int height, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
