<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>TMainForm</name>
    <message>
        <source>贴片器件型号代码对照查询</source>
        <translation>SMD Component Type and Code Lookup</translation>
    </message>
    <message>
        <source>查找型号或代码</source>
        <translation>Find a type or a code</translation>
    </message>
    <message>
        <source>在这里输入你想查找的器件型号或代码</source>
        <translation>Type the component type or marking code to find here</translation>
    </message>
    <message>
        <source>按型号查找</source>
        <translation>Find by type</translation>
    </message>
    <message>
        <source>型号</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>按代码查找</source>
        <translation>Find by marking code</translation>
    </message>
    <message>
        <source>代码</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>查找(&amp;F)</source>
        <translation>&amp;Find</translation>
    </message>
    <message>
        <source>浏览(&amp;A)</source>
        <translation>Browse &amp;All</translation>
    </message>
    <message>
        <source>浏览全部器件</source>
        <translation>Browse all components</translation>
    </message>
    <message>
        <source>器件记录导航</source>
        <translation>Component record navigator</translation>
    </message>
    <message>
        <source>器件列表</source>
        <translation>Component list</translation>
    </message>
    <message>
        <source>器件说明</source>
        <translation>Component description</translation>
    </message>
    <message>
        <source>封装图</source>
        <translation>Package picture</translation>
    </message>
    <message>
        <source>贴片器件封装</source>
        <translation>SMD Packages</translation>
    </message>
    <message>
        <source>封装记录导航</source>
        <translation>Package record navigator</translation>
    </message>
    <message>
        <source>封装列表</source>
        <translation>Package list</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>载入图片</source>
        <translation>Load picture</translation>
    </message>
    <message>
        <source>存入IMAGE</source>
        <translation>Store in IMAGE</translation>
    </message>
    <message>
        <source>存入OUTLINE</source>
        <translation>Store in OUTLINE</translation>
    </message>
    <message>
        <source>读出IMAGE</source>
        <translation>Show IMAGE</translation>
    </message>
    <message>
        <source>读出OUTLINE</source>
        <translation>Show OUTLINE</translation>
    </message>
    <message>
        <source>系统</source>
        <translation>System</translation>
    </message>
    <message>
        <source>使用说明</source>
        <translation>Instructions</translation>
    </message>
    <message>
        <source>KTZ使用说明

这么简单的东东就不用我多说了吧 ^_^</source>
        <translation>KTZ instructions

Something this simple hardly needs explaining ^_^</translation>
    </message>
    <message>
        <source>数据维护</source>
        <translation>Data maintenance</translation>
    </message>
    <message>
        <source>导入...</source>
        <translation>Import...</translation>
    </message>
    <message>
        <source>从指定文件导入数据</source>
        <translation>Import data from a chosen file</translation>
    </message>
    <message>
        <source>导出...</source>
        <translation>Export...</translation>
    </message>
    <message>
        <source>导出数据到文件</source>
        <translation>Export data to a file</translation>
    </message>
    <message>
        <source>全部删除</source>
        <translation>Delete all</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>相似字符</source>
        <translation>Look-alike characters</translation>
    </message>
    <message>
        <source>倒置读法</source>
        <translation>Read upside down</translation>
    </message>
</context>
<context>
    <name>korvane::app::TMainForm</name>
    <message>
        <source>Korvane 贴片器件代码对照</source>
        <translation>Korvane SMD code lookup</translation>
    </message>
    <message>
        <source>无法导入 %1：%2</source>
        <translation>Cannot import %1: %2</translation>
    </message>
    <message>
        <source>无法导入 %1：找不到这个文件。</source>
        <translation>Cannot import %1: the file does not exist.</translation>
    </message>
    <message>
        <source>导入 %1？</source>
        <translation>Import %1?</translation>
    </message>
    <message>
        <source>当前记录已修改，是否保存？</source>
        <translation>The current record was changed. Save it?</translation>
    </message>
</context>
<context>
    <name>korvane::commandline</name>
    <message>
        <source>%1: %2
%1 --help 查看用法
</source>
        <translation>%1: %2
%1 --help shows the usage
</translation>
    </message>
    <message>
        <source>未知选项 %1</source>
        <translation>unknown option %1</translation>
    </message>
    <message>
        <source>选项 %1 不接受值</source>
        <translation>option %1 takes no value</translation>
    </message>
    <message>
        <source>选项 %1 缺少值（%2）</source>
        <translation>option %1 lacks its value (%2)</translation>
    </message>
    <message>
        <source>选项 %1 缺少值（%2）：%3 是一个选项；以 - 开头的值写成 %1=%3</source>
        <translation>option %1 lacks its value (%2): %3 is an option; a value that begins with - is written %1=%3</translation>
    </message>
    <message>
        <source>选项 --%1 只能给出一次</source>
        <translation>option --%1 can be given only once</translation>
    </message>
    <message>
        <source>%1 的值 %2 不是 zh 或 en</source>
        <translation>the value %2 of %1 is not zh or en</translation>
    </message>
</context>
<context>
    <name>korvane::pages::LookupPage</name>
    <message>
        <source>器件型号</source>
        <translation>Component type</translation>
    </message>
    <message>
        <source>代码</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>封装</source>
        <translation>Package</translation>
    </message>
    <message>
        <source>功能描述</source>
        <translation>Function</translation>
    </message>
    <message>
        <source>第一条记录</source>
        <translation>First record</translation>
    </message>
    <message>
        <source>上一条记录</source>
        <translation>Previous record</translation>
    </message>
    <message>
        <source>下一条记录</source>
        <translation>Next record</translation>
    </message>
    <message>
        <source>最后一条记录</source>
        <translation>Last record</translation>
    </message>
    <message>
        <source>插入记录</source>
        <translation>Insert record</translation>
    </message>
    <message>
        <source>删除记录</source>
        <translation>Delete record</translation>
    </message>
    <message>
        <source>编辑记录</source>
        <translation>Edit record</translation>
    </message>
    <message>
        <source>保存修改</source>
        <translation>Post changes</translation>
    </message>
    <message>
        <source>取消修改</source>
        <translation>Cancel changes</translation>
    </message>
    <message>
        <source>刷新数据</source>
        <translation>Refresh data</translation>
    </message>
    <message>
        <source>记录总数：%1条</source>
        <translation>Records: %1</translation>
    </message>
    <message>
        <source>当前记录：第%1条</source>
        <translation>Current record: %1</translation>
    </message>
</context>
<context>
    <name>korvane::pages::PackagePage</name>
    <message>
        <source>指定器件BMP图片文件</source>
        <translation>Choose the component&apos;s BMP picture file</translation>
    </message>
    <message>
        <source>没有载入图片，不能存入%1：%1 保持不变，请先用“载入图片”读入图片文件</source>
        <translation>No picture is loaded, so nothing can be stored in %1: %1 stays as it is. Load a picture file with &quot;Load picture&quot; first</translation>
    </message>
    <message>
        <source>Windows BMP 格式|*.bmp|PNG 图片|*.png|JPEG 图片|*.jpg;*.jpeg|全部图片|*.bmp;*.png;*.jpg;*.jpeg</source>
        <translation>Windows BMP format|*.bmp|PNG pictures|*.png|JPEG pictures|*.jpg;*.jpeg|All pictures|*.bmp;*.png;*.jpg;*.jpeg</translation>
    </message>
</context>
<context>
    <name>korvane::pages::SystemPage</name>
    <message>
        <source>数据文件格式错误！</source>
        <translation>The data file&apos;s format is wrong!</translation>
    </message>
    <message>
        <source>KTZ 数据格式(*.ktz)|*.ktz</source>
        <translation>KTZ data format (*.ktz)|*.ktz</translation>
    </message>
</context>
<context>
    <name>korvane::starter</name>
    <message>
        <source>找不到示例器件文件 %1</source>
        <translation>The sample components file %1 is missing</translation>
    </message>
    <message>
        <source>找不到封装图片文件夹 %1</source>
        <translation>The footprint pictures folder %1 is missing</translation>
    </message>
    <message>
        <source>封装图片 %1：%2</source>
        <translation>Footprint picture %1: %2</translation>
    </message>
    <message>
        <source>无法建立数据库 %1：无法创建文件夹 %2</source>
        <translation>Cannot make the database %1: cannot create the folder %2</translation>
    </message>
    <message>
        <source>无法建立数据库 %1：%2</source>
        <translation>Cannot make the database %1: %2</translation>
    </message>
    <message>
        <source>无法建立数据库 %1：无法把 %2 改名</source>
        <translation>Cannot make the database %1: cannot rename %2</translation>
    </message>
    <message>
        <source>找不到用户的数据文件夹（XDG_DATA_HOME 或 ~/.local/share）</source>
        <translation>The user&apos;s data folder (XDG_DATA_HOME or ~/.local/share) cannot be found</translation>
    </message>
    <message>
        <source>--db 的值是空的：请给出目录文件或服务器地址</source>
        <translation>the value of --db is empty: give a catalogue file or a server address</translation>
    </message>
    <message>
        <source>多余的参数 %1（只能打开一个交换文件；目录用 --db 给出）</source>
        <translation>extra argument %1 (only one exchange file can be opened; a catalogue is given with --db)</translation>
    </message>
</context>
<context>
    <name>korvane::ui::Dialogs</name>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>不保存</source>
        <translation>Don&apos;t save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
</TS>
