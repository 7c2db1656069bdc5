/*
 * Builds the navigator's hint texts on each call, so they come out in the language installed at
 * that moment.
 */
#include "app/pages/NavigatorHints.h"

#include <QCoreApplication>

namespace korvane::pages {

QStringList navigatorHints()
{
    // Position alone ties a hint to its button: the insert text sits at index 4, and dropping an
    // entry before it would shift it.
    return {QCoreApplication::translate("korvane::pages", "第一条记录"),
        QCoreApplication::translate("korvane::pages", "上一条记录"),
        QCoreApplication::translate("korvane::pages", "下一条记录"),
        QCoreApplication::translate("korvane::pages", "最后一条记录"),
        QCoreApplication::translate("korvane::pages", "插入记录"),
        QCoreApplication::translate("korvane::pages", "删除记录"),
        QCoreApplication::translate("korvane::pages", "编辑记录"),
        QCoreApplication::translate("korvane::pages", "保存修改"),
        QCoreApplication::translate("korvane::pages", "取消修改"),
        QCoreApplication::translate("korvane::pages", "刷新数据")};
}

} // namespace korvane::pages
