#include "loadinglayer.h"

#include "qprogressindicator.h"

#include <QHBoxLayout>
#include <QWidget>

LoadingLayer makeLoadingLayer(QWidget *parent)
{
    LoadingLayer l;
    l.indicator = new QProgressIndicator(parent);
    l.indicator->setColor(Qt::red);
    l.indicator->startAnimation();
    l.layer = new QWidget(parent);
    auto *layout = new QHBoxLayout;
    layout->addStretch(0);
    layout->addWidget(l.indicator);
    layout->addStretch(0);
    l.layer->setLayout(layout);
    l.layer->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}
