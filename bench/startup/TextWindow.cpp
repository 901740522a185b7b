// A Qt window with the login window's texts and nothing else: its 23 labels
// and its line edit in the faces and sizes the login window shows them in
// (the 宋体 substitute at 12 pixels, bold for the two group captions, 15
// pixels for the links; drawn unhinted, as that face's configuration asks), in
// a window of the login window's size, shown until its first paint is done.
// The third reference: what Qt itself costs to show those texts, with no
// picture, no database and none of the program's code.

#include "FirstPaint.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QFont base(QStringLiteral("WenQuanYi Micro Hei"));
    base.setPixelSize(12);
    base.setHintingPreference(QFont::PreferNoHinting);
    QGuiApplication::setFont(base);
    QWidget window;
    window.resize(642, 400);
    const char16_t* const captions[] = {u"皮博学习服务", u"皮博英语资源"};
    const char16_t* const links[] = {u"课件下载", u"听力训练", u"口语训练", u"学习论坛", u"使用帮助", u"意见反馈",
                                     u"新概念英语", u"英语新闻", u"英文歌曲", u"影视英语", u"商务英语", u"考试英语",
                                     u"少儿英语", u"英语词典"};
    const char16_t* const plain[] = {u"添加新用户", u"用户", u"初次使用时间", u"上次登录时间", u"登录",
                                     u"版本：皮博学习室V1.1", u"网站：www.pibostudy.example"};
    int y = 10;
    const auto place = [&](const char16_t* text, const QFont& font, int x) {
        auto* label = new QLabel(QString::fromUtf16(text), &window);
        label->setFont(font);
        label->adjustSize();
        label->move(x, y);
        y += 16;
    };
    QFont bold = base;
    bold.setBold(true);
    QFont link = base;
    link.setPixelSize(15);
    for (const char16_t* text : captions)
        place(text, bold, 34);
    for (const char16_t* text : links)
        place(text, link, 44);
    y = 10;
    for (const char16_t* text : plain)
        place(text, base, 333);
    auto* edit = new QLineEdit(&window);
    edit->setText(QString::fromUtf16(u"新用户名"));
    edit->setFrame(false);
    edit->setGeometry(337, 300, 166, 14);
    return StartupChild::ShowUntilPainted(window);
}
