#pragma once

class QProgressIndicator;
class QWidget;

// The translucent layer over the portal while its first load runs: a red busy indicator, turning,
// in the middle.
struct LoadingLayer
{
    QWidget *layer = nullptr;
    QProgressIndicator *indicator = nullptr;
};

// Both children of `parent`.
LoadingLayer makeLoadingLayer(QWidget *parent);
