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
        <translation>Load file</translation>
    </message>
    <message>
        <source>存入IMAGE</source>
        <translation>Set IMAGE</translation>
    </message>
    <message>
        <source>存入OUTLINE</source>
        <translation>Set OUTLINE</translation>
    </message>
    <message>
        <source>读出IMAGE</source>
        <translation>Get IMAGE</translation>
    </message>
    <message>
        <source>读出OUTLINE</source>
        <translation>Get OUTLINE</translation>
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
        <translation>Import</translation>
    </message>
    <message>
        <source>从指定文件导入数据</source>
        <translation>Import data from a chosen file</translation>
    </message>
    <message>
        <source>导出...</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>导出数据到文件</source>
        <translation>Export data to a file</translation>
    </message>
    <message>
        <source>全部删除</source>
        <translation>Clear</translation>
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
    <name>korvane</name>
    <message>
        <source>文件夹</source>
        <translation>a folder</translation>
    </message>
    <message>
        <source>设备</source>
        <translation>a device</translation>
    </message>
    <message>
        <source>命名管道（FIFO）</source>
        <translation>a named pipe (FIFO)</translation>
    </message>
    <message>
        <source>套接字</source>
        <translation>a socket</translation>
    </message>
    <message>
        <source>特殊文件</source>
        <translation>a special file</translation>
    </message>
    <message>
        <source>%1 字节</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>%1 %2 不存在。</source>
        <translation>%1 %2 does not exist.</translation>
    </message>
    <message>
        <source>没有读取%1 %2 的权限。</source>
        <translation>No permission to read %1 %2.</translation>
    </message>
    <message>
        <source>无法打开%1 %2：%3</source>
        <translation>Cannot open %1 %2: %3</translation>
    </message>
    <message>
        <source>无法读取%1 %2：%3</source>
        <translation>Cannot read %1 %2: %3</translation>
    </message>
    <message>
        <source>%1 是%2，不是普通文件，不能作为%3读入。</source>
        <translation>%1 is %2, not a regular file, and cannot be read as %3.</translation>
    </message>
    <message>
        <source>%1 %2 超过上限（%3），不能读入。</source>
        <translation>%1 %2 is over the limit (%3) and cannot be read.</translation>
    </message>
</context>
<context>
    <name>korvane::app</name>
    <message>
        <source>正在等待其他程序…</source>
        <translation>Waiting for another program…</translation>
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
    <message>
        <source>无法导入 %1：这不是交换文件（名字不以 .ktz 结尾，开头也不是交换文件的开头）。</source>
        <translation>Cannot import %1: it is no exchange file (its name does not end in .ktz, nor does it begin as an exchange file does).</translation>
    </message>
</context>
<context>
    <name>korvane::catalogue</name>
    <message>
        <source>文件 %1 不是 Korvane 目录文件：%2。文件未做任何改动。</source>
        <translation>The file %1 is not a Korvane catalogue file: %2. The file was not changed.</translation>
    </message>
    <message>
        <source>无法读取目录文件 %1：%2</source>
        <translation>Cannot read the catalogue file %1: %2</translation>
    </message>
    <message>
        <source>文件是空的</source>
        <translation>the file is empty</translation>
    </message>
    <message>
        <source>它是 Microsoft Access (Jet) 数据库，本程序不能读取</source>
        <translation>it is a Microsoft Access (Jet) database, which this program cannot read</translation>
    </message>
    <message>
        <source>它不是 SQLite 数据库</source>
        <translation>it is not an SQLite database</translation>
    </message>
    <message>
        <source>文件已损坏（文件头不完整）</source>
        <translation>the file is damaged (its header is incomplete)</translation>
    </message>
    <message>
        <source>无法创建目录文件 %1：%2</source>
        <translation>Cannot create the catalogue file %1: %2</translation>
    </message>
    <message>
        <source>目录文件 %1 不存在，也无法创建：文件夹 %2 不存在。</source>
        <translation>The catalogue file %1 does not exist and cannot be created: the folder %2 does not exist.</translation>
    </message>
    <message>
        <source>目录文件 %1 不存在，也无法创建：文件夹 %2 不可写。</source>
        <translation>The catalogue file %1 does not exist and cannot be created: the folder %2 is not writable.</translation>
    </message>
    <message>
        <source>无法创建目录文件 %1（%2）。</source>
        <translation>Cannot create the catalogue file %1 (%2).</translation>
    </message>
    <message>
        <source>%1 不允许本用户修改，只能查询，不能修改。</source>
        <translation>%1 does not let this user change it: it can be searched, not changed.</translation>
    </message>
    <message>
        <source>目录文件 %1 是只读的（或所在文件夹不可写），只能查询，不能修改。</source>
        <translation>The catalogue file %1 is read-only (or its folder is not writable): it can be searched, not changed.</translation>
    </message>
    <message>
        <source>%1 中还没有目录的表。</source>
        <translation>%1 has no catalogue tables yet.</translation>
    </message>
    <message>
        <source>%1 不是 Korvane 目录：%2。数据库未做任何改动。</source>
        <translation>%1 is not a Korvane catalogue: %2. The database was not changed.</translation>
    </message>
    <message>
        <source>%1 不允许本用户写入。数据库未做任何改动。</source>
        <translation>%1 does not let this user write to it. The database was not changed.</translation>
    </message>
    <message>
        <source>%1 不能作为目录文件：%2。</source>
        <translation>%1 cannot be a catalogue file: %2.</translation>
    </message>
    <message>
        <source>目录文件 %1 不存在。</source>
        <translation>The catalogue file %1 does not exist.</translation>
    </message>
    <message>
        <source>目录文件 %1 是只读的（或所在文件夹不可写），不能写入。文件未做任何改动。</source>
        <translation>The catalogue file %1 is read-only (or its folder is not writable) and cannot be written. The file was not changed.</translation>
    </message>
    <message>
        <source>目录文件 %1 已损坏，无法读取（%2）。文件未做任何改动。</source>
        <translation>The catalogue file %1 is damaged and cannot be read (%2). The file was not changed.</translation>
    </message>
    <message>
        <source>数据库无法读取（%1）</source>
        <translation>the database cannot be read (%1)</translation>
    </message>
    <message>
        <source>目录文件 %1 按地址 %2 以只读方式打开，不能写入。文件未做任何改动。</source>
        <translation>The catalogue file %1 was opened read-only by the address %2 and cannot be written. The file was not changed.</translation>
    </message>
    <message>
        <source>目录文件 %1 按地址 %2 以只读方式打开，只能查询，不能修改。</source>
        <translation>The catalogue file %1 was opened read-only by the address %2: it can be searched, not changed.</translation>
    </message>
</context>
<context>
    <name>korvane::cli</name>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>标准输出</source>
        <translation>the standard output</translation>
    </message>
    <message>
        <source>输出</source>
        <translation>the output</translation>
    </message>
    <message>
        <source>无法写入%1：%2。%3</source>
        <translation>Cannot write to %1: %2. %3</translation>
    </message>
    <message>
        <source>命令的输出不完整。</source>
        <translation>The command&apos;s output is incomplete.</translation>
    </message>
    <message>
        <source>命令本身已经完成：%1</source>
        <translation>The command itself was completed: %1</translation>
    </message>
    <message>
        <source>选项 --%1 的值是空的</source>
        <translation>the value of option --%1 is empty</translation>
    </message>
    <message>
        <source>%1 %2 不存在。</source>
        <translation>%1 %2 does not exist.</translation>
    </message>
    <message>
        <source>%1 需要一个文件（FILE）</source>
        <translation>%1 needs a file (FILE)</translation>
    </message>
    <message>
        <source>search 需要 --type TEXT 或 --code TEXT</source>
        <translation>search needs --type TEXT or --code TEXT</translation>
    </message>
    <message>
        <source>package 需要封装名（NAME）或 --list</source>
        <translation>package needs a package name (NAME) or --list</translation>
    </message>
    <message>
        <source>package 只接受一个封装名（NAME），%1 是多余的</source>
        <translation>package takes one package name (NAME): %1 is one too many</translation>
    </message>
    <message>
        <source>--image 和 --outline 不能都从标准输入（-）读取</source>
        <translation>--image and --outline cannot both read the standard input (-)</translation>
    </message>
    <message>
        <source>数据文件格式错误！ (%1)
</source>
        <translation>The data file&apos;s format is wrong! (%1)
</translation>
    </message>
    <message>
        <source>copy 需要来源和目标两个目录（FROM TO）</source>
        <translation>copy needs two catalogues, the source and the target (FROM TO)</translation>
    </message>
    <message>
        <source>package --list 不接受封装名（NAME）、--image 或 --outline</source>
        <translation>package --list takes no package name (NAME), --image or --outline</translation>
    </message>
    <message>
        <source>图片文件</source>
        <translation>picture file</translation>
    </message>
    <message>
        <source>交换文件</source>
        <translation>exchange file</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>没有给出命令</source>
        <translation>no command given</translation>
    </message>
    <message>
        <source>未知命令：%1</source>
        <translation>unknown command: %1</translation>
    </message>
    <message>
        <source>%1 不接受选项 --%2</source>
        <translation>%1 takes no option --%2</translation>
    </message>
    <message>
        <source>--db 的值是空的：请给出目录文件或服务器地址</source>
        <translation>the value of --db is empty: give a catalogue file or a server address</translation>
    </message>
    <message>
        <source>korvane-cli: 意外的错误：%1
</source>
        <translation>korvane-cli: unexpected error: %1
</translation>
    </message>
    <message>
        <source>korvane-cli: 无法写入%1：%2。%3
</source>
        <translation>korvane-cli: cannot write to %1: %2. %3
</translation>
    </message>
    <message>
        <source>korvane-cli: 正在等待其他程序…（%1 正被其他程序使用，最多等待 %2 秒）
</source>
        <translation>korvane-cli: waiting for another program… (%1 is in use by another program; waiting at most %2 seconds)
</translation>
    </message>
    <message>
        <source>%1 只接受一个文件（FILE），%2 是多余的</source>
        <translation>%1 takes one file (FILE): %2 is one too many</translation>
    </message>
    <message>
        <source>%1 不接受参数，%2 是多余的</source>
        <translation>%1 takes no arguments: %2 is one too many</translation>
    </message>
    <message>
        <source>search 只能给出 --type 和 --code 中的一个</source>
        <translation>search takes one of --type and --code, not both</translation>
    </message>
    <message>
        <source>copy 只接受来源和目标两个目录（FROM TO），%1 是多余的</source>
        <translation>copy takes two catalogues, the source and the target (FROM TO): %1 is one too many</translation>
    </message>
    <message>
        <source>--version 不接受参数，%1 是多余的</source>
        <translation>--version takes no arguments: %1 is one too many</translation>
    </message>
    <message>
        <source>CSV 文件</source>
        <translation>CSV file</translation>
    </message>
    <message>
        <source>search 的 --format 只能是 tsv 或 csv，不能是 %1</source>
        <translation>search takes --format tsv or csv, not %1</translation>
    </message>
    <message>
        <source>%1 的 --format 只能是 ktz 或 csv，不能是 %2</source>
        <translation>%1 takes --format ktz or csv, not %2</translation>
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
    <name>korvane::csv</name>
    <message>
        <source>首行的列名超过 %1 个</source>
        <translation>the first line has more than %1 column names</translation>
    </message>
    <message>
        <source>这一行的值比首行的 %1 个列名多</source>
        <translation>this line has more values than the %1 column names of the first line</translation>
    </message>
    <message>
        <source>这一行开始的带引号的值到文件末尾也没有结束</source>
        <translation>a quoted value that begins on this line is not closed before the end of the file</translation>
    </message>
    <message>
        <source>带引号的值之后应当是逗号或行尾</source>
        <translation>a quoted value must be followed by a comma or the end of the line</translation>
    </message>
    <message>
        <source>文本中有 NUL 字符（U+0000）</source>
        <translation>the text holds a NUL character (U+0000)</translation>
    </message>
    <message>
        <source>文本不是有效的 UTF-8（字节 0x%1）</source>
        <translation>the text is not valid UTF-8 (byte 0x%1)</translation>
    </message>
    <message>
        <source>文件是空的，没有列名所在的首行</source>
        <translation>the file is empty: there is no first line of column names</translation>
    </message>
    <message>
        <source>首行中列 %1 出现了两次</source>
        <translation>the column %1 appears twice in the first line</translation>
    </message>
    <message>
        <source>首行的列名中没有 %1</source>
        <translation>the first line has no column %1</translation>
    </message>
    <message>
        <source>CSV 文件第 %1 行：%2</source>
        <translation>CSV file, line %1: %2</translation>
    </message>
    <message>
        <source>CSV 文件 %1 第 %2 行：%3</source>
        <translation>CSV file %1, line %2: %3</translation>
    </message>
    <message>
        <source>CSV 文件</source>
        <translation>CSV file</translation>
    </message>
    <message>
        <source>CSV 文件已经写完，不能再添加行。</source>
        <translation>The CSV file is finished: no more rows can be added.</translation>
    </message>
    <message>
        <source>这一行有 %1 个值，而 CSV 文件有 %2 列，无法写入。</source>
        <translation>This row has %1 values but the CSV file has %2 columns: it cannot be written.</translation>
    </message>
    <message>
        <source>无法写入 CSV 文件：%1</source>
        <translation>Cannot write the CSV file: %1</translation>
    </message>
    <message>
        <source>CSV 文件已经写完，不能再次结束。</source>
        <translation>The CSV file is finished already: it cannot be finished again.</translation>
    </message>
</context>
<context>
    <name>korvane::dataset</name>
    <message>
        <source>表 %1 的索引列出的行在表中读不到</source>
        <translation>a row that the index of table %1 lists cannot be read from the table</translation>
    </message>
    <message>
        <source>表 %1 没有 %2 列</source>
        <translation>table %1 has no column %2</translation>
    </message>
    <message>
        <source>数据集未打开，不能进行此操作</source>
        <translation>the dataset is not open, so this cannot be done</translation>
    </message>
    <message>
        <source>列号 %1 超出范围</source>
        <translation>column number %1 is out of range</translation>
    </message>
    <message>
        <source>%1：找不到列“%2”</source>
        <translation>%1: there is no column &quot;%2&quot;</translation>
    </message>
    <message>
        <source>数据集是空的，不能进行此操作</source>
        <translation>the dataset is empty, so this cannot be done</translation>
    </message>
    <message>
        <source>表 %1 有 %2 行，它的索引却列出 %3 行</source>
        <translation>table %1 has %2 rows, but its index lists %3 rows</translation>
    </message>
    <message>
        <source>%1 的值有 %2 个字符，而该列最多只能存 %3 个字符：“%4”</source>
        <translation>the value of %1 has %2 characters, and the column holds at most %3: &quot;%4&quot;</translation>
    </message>
    <message>
        <source>“%1”不是 %2 列可以接受的日期和时间</source>
        <translation>&quot;%1&quot; is not a date and time that column %2 accepts</translation>
    </message>
    <message>
        <source>查找时列“%1”的每一列都需要一个值</source>
        <translation>a search on the columns &quot;%1&quot; needs a value for each of them</translation>
    </message>
    <message>
        <source>数据集已打开，不能进行此操作</source>
        <translation>the dataset is open, so this cannot be done</translation>
    </message>
    <message>
        <source>“%1”带有不足一秒的部分，而 %2 列的日期和时间只到整秒（交换文件里也是如此）</source>
        <translation>&quot;%1&quot; has a fraction of a second, and dates and times in column %2 are in whole seconds (as in exchange files)</translation>
    </message>
</context>
<context>
    <name>korvane::db</name>
    <message>
        <source>%1 正被其他程序使用（%2），本次操作未能完成。请稍后再试。</source>
        <translation>%1 is in use by another program (%2), and this operation was not completed. Please try again later.</translation>
    </message>
    <message>
        <source>磁盘已满，无法写入%1（%2）。</source>
        <translation>The disk is full: cannot write to %1 (%2).</translation>
    </message>
    <message>
        <source>%1 已损坏（%2）。</source>
        <translation>%1 is damaged (%2).</translation>
    </message>
    <message>
        <source>%1 是只读的，不能写入（%2）。</source>
        <translation>%1 is read-only and cannot be written (%2).</translation>
    </message>
    <message>
        <source>无法打开%1（%2）。</source>
        <translation>Cannot open %1 (%2).</translation>
    </message>
    <message>
        <source>读写%1时出错（%2）。</source>
        <translation>Reading or writing %1 failed (%2).</translation>
    </message>
    <message>
        <source>与%1的连接已断开（%2），本次操作未能完成。</source>
        <translation>The connection to %1 was lost (%2), and this operation was not completed.</translation>
    </message>
    <message>
        <source>%1 出错：%2</source>
        <translation>%1 failed: %2</translation>
    </message>
    <message>
        <source>表 %1 中行号为 %2 的行已列出，却读不出来</source>
        <translation>the row %2 of table %1 is listed but cannot be read</translation>
    </message>
    <message>
        <source>目录文件 %1</source>
        <translation>the catalogue file %1</translation>
    </message>
    <message>
        <source>它不是秒数（如 30 或 2.5）</source>
        <translation>it is not a number of seconds (such as 30 or 2.5)</translation>
    </message>
    <message>
        <source>它只能缩短、不能延长等待</source>
        <translation>it may only shorten the wait, never lengthen it</translation>
    </message>
    <message>
        <source>不理会环境变量 %1 的值“%2”：%3。最多等待 %4 秒。</source>
        <translation>Ignoring the value “%2” of the environment variable %1: %3. The wait is at most %4 seconds.</translation>
    </message>
    <message>
        <source>%1 没有做这次修改，也没有报错（%2）：可能是其他程序在表上设的触发器或规则忽略了它。本次操作未能完成。</source>
        <translation>%1 did not make the change and reported no error (%2): a trigger or rule another program set on the table may have ignored it. This operation was not completed.</translation>
    </message>
    <message>
        <source>表 %1 的列是 %2，而不是 %3</source>
        <translation>the columns of table %1 are %2, not %3</translation>
    </message>
    <message>
        <source>新行没有加入表 %1</source>
        <translation>the new row was not added to table %1</translation>
    </message>
    <message>
        <source>表 %1 中还有 %2 行没有删除</source>
        <translation>%2 rows of table %1 were not deleted</translation>
    </message>
</context>
<context>
    <name>korvane::exchange</name>
    <message>
        <source>交换文件的数据超过 4 GiB，无法读入。</source>
        <translation>The exchange file&apos;s data is over 4 GiB and cannot be read.</translation>
    </message>
    <message>
        <source>文件声明的列超过 %1 列。Access 的表至多有 %1 列，本程序的表不过 6 列，这样的文件无法导入。</source>
        <translation>The file declares more than %1 columns. An Access table has at most %1 columns and this program&apos;s tables have 6, so such a file cannot be imported.</translation>
    </message>
    <message>
        <source>元素嵌套太深</source>
        <translation>elements are nested too deeply</translation>
    </message>
    <message>
        <source>命名空间声明太多</source>
        <translation>too many namespace declarations</translation>
    </message>
    <message>
        <source>文件在%1 之内就结束了（可能不完整）</source>
        <translation>the file ends inside %1 (it may be incomplete)</translation>
    </message>
    <message>
        <source>应结束%2，却遇到 &lt;/%1&gt;</source>
        <translation>%2 should end here, but &lt;/%1&gt; was found</translation>
    </message>
    <message>
        <source>第 %1 行开始的 &lt;%2&gt;</source>
        <translation>the &lt;%2&gt; that begins on line %1</translation>
    </message>
    <message>
        <source>%1=&apos;%2&apos; 不是 %3 到 %4 之间的整数</source>
        <translation>%1=&apos;%2&apos; is not a whole number between %3 and %4</translation>
    </message>
    <message>
        <source>%1=&apos;%2&apos; 既不是 true 也不是 false</source>
        <translation>%1=&apos;%2&apos; is neither true nor false</translation>
    </message>
    <message>
        <source>没有 &lt;xml&gt; 元素，不是交换文件</source>
        <translation>there is no &lt;xml&gt; element: this is not an exchange file</translation>
    </message>
    <message>
        <source>文档的根元素是 &lt;%1&gt;，不是 &lt;xml&gt;，所以不是交换文件</source>
        <translation>the document&apos;s root element is &lt;%1&gt;, not &lt;xml&gt;, so this is not an exchange file</translation>
    </message>
    <message>
        <source>出现了第二个 s:Schema</source>
        <translation>a second s:Schema was found</translation>
    </message>
    <message>
        <source>rs:data 出现在描述各列的 s:Schema 之前</source>
        <translation>rs:data comes before the s:Schema that describes the columns</translation>
    </message>
    <message>
        <source>出现了第二个 rs:data</source>
        <translation>a second rs:data was found</translation>
    </message>
    <message>
        <source>&lt;xml&gt; 中有不应有的元素 &lt;%1&gt;</source>
        <translation>&lt;xml&gt; holds an element &lt;%1&gt; that does not belong there</translation>
    </message>
    <message>
        <source>文件中没有描述各列的 s:Schema</source>
        <translation>the file has no s:Schema describing the columns</translation>
    </message>
    <message>
        <source>文件中没有数据部分 rs:data</source>
        <translation>the file has no data part rs:data</translation>
    </message>
    <message>
        <source>&lt;/xml&gt; 之后还有内容</source>
        <translation>there is content after &lt;/xml&gt;</translation>
    </message>
    <message>
        <source>出现了第二个 s:ElementType（不支持分层记录集）</source>
        <translation>a second s:ElementType was found (hierarchical recordsets are not supported)</translation>
    </message>
    <message>
        <source>s:ElementType 的 name 是空的</source>
        <translation>the name of s:ElementType is empty</translation>
    </message>
    <message>
        <source>s:attribute 没有指明其列的 type</source>
        <translation>s:attribute does not give its column&apos;s type</translation>
    </message>
    <message>
        <source>%1 出现了两次</source>
        <translation>%1 appears twice</translation>
    </message>
    <message>
        <source>同一列有第二个 s:datatype</source>
        <translation>a column has a second s:datatype</translation>
    </message>
    <message>
        <source>s:AttributeType 没有 name</source>
        <translation>s:AttributeType has no name</translation>
    </message>
    <message>
        <source>s:Schema 中没有描述各行的 s:ElementType</source>
        <translation>s:Schema has no s:ElementType describing the rows</translation>
    </message>
    <message>
        <source>列 %1 没有 rs:number</source>
        <translation>column %1 has no rs:number</translation>
    </message>
    <message>
        <source>s:attribute 引用了列 %1，但没有哪个 s:AttributeType 声明了这一列</source>
        <translation>s:attribute refers to column %1, which no s:AttributeType declares</translation>
    </message>
    <message>
        <source>s:attribute 再次引用了列 %1</source>
        <translation>s:attribute refers to column %1 again</translation>
    </message>
    <message>
        <source>s:ElementType 没有声明任何列</source>
        <translation>s:ElementType declares no column</translation>
    </message>
    <message>
        <source>有两列的 rs:number 都是 %1</source>
        <translation>two columns both have rs:number %1</translation>
    </message>
    <message>
        <source>有两列的属性名都是 %1</source>
        <translation>two columns both have the attribute name %1</translation>
    </message>
    <message>
        <source>rs:data 中有不应有的元素 &lt;%1&gt;</source>
        <translation>rs:data holds an element &lt;%1&gt; that does not belong there</translation>
    </message>
    <message>
        <source>%2 之内只能有行，却有元素 &lt;%1&gt;</source>
        <translation>%2 may hold only rows, but holds an element &lt;%1&gt;</translation>
    </message>
    <message>
        <source>同一个 rs:update 中有第二个 rs:original</source>
        <translation>an rs:update holds a second rs:original</translation>
    </message>
    <message>
        <source>rs:original 中有不应有的元素 &lt;%1&gt;</source>
        <translation>rs:original holds an element &lt;%1&gt; that does not belong there</translation>
    </message>
    <message>
        <source>rs:original 中不止一行</source>
        <translation>rs:original holds more than one row</translation>
    </message>
    <message>
        <source>rs:original 中没有行</source>
        <translation>rs:original holds no row</translation>
    </message>
    <message>
        <source>修改后的行出现在它的 rs:original 之前</source>
        <translation>a changed row comes before its rs:original</translation>
    </message>
    <message>
        <source>rs:update 中修改后的行不止一个</source>
        <translation>rs:update holds more than one changed row</translation>
    </message>
    <message>
        <source>rs:update 中有不应有的元素 &lt;%1&gt;</source>
        <translation>rs:update holds an element &lt;%1&gt; that does not belong there</translation>
    </message>
    <message>
        <source>rs:update 中没有 rs:original</source>
        <translation>rs:update has no rs:original</translation>
    </message>
    <message>
        <source>%1 的 bin.hex 值中有“%2”，这不是十六进制数字</source>
        <translation>the bin.hex value of %1 holds &quot;%2&quot;, which is not a hexadecimal digit</translation>
    </message>
    <message>
        <source>%1 的 bin.hex 值有奇数个数字</source>
        <translation>the bin.hex value of %1 has an odd number of digits</translation>
    </message>
    <message>
        <source>行数超过了这样大小的文件所能容纳的行数</source>
        <translation>there are more rows than a file of this size can hold</translation>
    </message>
    <message>
        <source>rs:forcenull 出现了两次</source>
        <translation>rs:forcenull appears twice</translation>
    </message>
    <message>
        <source>列 %1 在同一行中出现了两次</source>
        <translation>column %1 appears twice in one row</translation>
    </message>
    <message>
        <source>rs:forcenull 中的 %1 不是任何一列的名字</source>
        <translation>%1 in rs:forcenull names no column</translation>
    </message>
    <message>
        <source>行中有元素 &lt;%1&gt;，而行应当是空元素</source>
        <translation>a row holds an element &lt;%1&gt;, but rows are empty elements</translation>
    </message>
    <message>
        <source>交换文件超过上限（%1），不能读入。</source>
        <translation>The exchange file is over the limit (%1) and cannot be read.</translation>
    </message>
    <message>
        <source>文件不是交换文件（ADO 以 XML 格式保存的记录集）：它的开头不是标签。</source>
        <translation>file is not an exchange file (a recordset ADO saved as XML): it does not begin with a tag.</translation>
    </message>
    <message>
        <source>交换文件</source>
        <translation>exchange file</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>file</translation>
    </message>
    <message>
        <source>交换文件 %1：%2</source>
        <translation>exchange file %1: %2</translation>
    </message>
    <message>
        <source>交换文件至少要有一列。</source>
        <translation>An exchange file needs at least one column.</translation>
    </message>
    <message>
        <source>无法写入交换文件：它没有以写入方式打开。</source>
        <translation>Cannot write the exchange file: it was not opened for writing.</translation>
    </message>
    <message>
        <source>值的第 %1 个字符是 NUL（U+0000），XML 不允许这个字符，无法写入交换文件。</source>
        <translation>Character %1 of the value is NUL (U+0000), which XML does not allow; it cannot be written to an exchange file.</translation>
    </message>
    <message>
        <source>值的第 %1 个字符是残缺的 UTF-16 代理对，无法写入交换文件。</source>
        <translation>Character %1 of the value is a broken UTF-16 surrogate pair; it cannot be written to an exchange file.</translation>
    </message>
    <message>
        <source>交换文件已经写完，不能再添加行。</source>
        <translation>The exchange file is finished: no more rows can be added.</translation>
    </message>
    <message>
        <source>这一行有 %1 个值，而交换文件有 %2 列，无法写入。</source>
        <translation>This row has %1 values and the exchange file has %2 columns: it cannot be written.</translation>
    </message>
    <message>
        <source>交换文件已经写完，不能再次结束。</source>
        <translation>The exchange file is finished and cannot be finished again.</translation>
    </message>
    <message>
        <source>无法写入交换文件：%1</source>
        <translation>Cannot write the exchange file: %1</translation>
    </message>
</context>
<context>
    <name>korvane::exchange::detail</name>
    <message>
        <source>交换文件第 %1 行：UTF-16 文本中有残缺的代理对。</source>
        <translation>exchange file line %1: the UTF-16 text holds a broken surrogate pair.</translation>
    </message>
    <message>
        <source>交换文件第 %1 行：文本中有 NUL 字符（U+0000），XML 不允许这个字符。</source>
        <translation>exchange file line %1: the text holds a NUL character (U+0000), which XML does not allow.</translation>
    </message>
    <message>
        <source>交换文件是空的。</source>
        <translation>exchange file is empty.</translation>
    </message>
    <message>
        <source>文件是 ADO 以二进制格式（ADTG）保存的记录集，不是交换文件（ADO 以 XML 格式保存的记录集）。</source>
        <translation>file is a recordset ADO saved in its binary form (ADTG), not an exchange file (a recordset ADO saved as XML).</translation>
    </message>
    <message>
        <source>交换文件是 UTF-16 文本，字节数却是奇数：文件不完整或已损坏。</source>
        <translation>exchange file is UTF-16 text with an odd number of bytes: the file is incomplete or damaged.</translation>
    </message>
    <message>
        <source>交换文件是大端序（big-endian）的 UTF-16 文本，ADO 从不写这种文本；只能读入 UTF-8 和 UTF-16LE。</source>
        <translation>exchange file is big-endian UTF-16 text, which ADO never writes; only UTF-8 and UTF-16LE can be read.</translation>
    </message>
    <message>
        <source>文件像是没有字节顺序标记（BOM）的 UTF-16 文本，或者是二进制文件：它不是交换文件。</source>
        <translation>file looks like UTF-16 text without a byte order mark (BOM), or a binary file: it is not an exchange file.</translation>
    </message>
    <message>
        <source>交换文件第 %1 行：文本不是有效的 UTF-8（字节 0x%2）。</source>
        <translation>exchange file line %1: the text is not valid UTF-8 (byte 0x%2).</translation>
    </message>
    <message>
        <source>交换文件第 %1 行：%2%3</source>
        <translation>exchange file line %1: %2%3</translation>
    </message>
    <message>
        <source>。</source>
        <translation>.</translation>
    </message>
    <message>
        <source>此处应是%1，文件却已结束（可能不完整）</source>
        <translation>%1 should come here, but the file ends (it may be incomplete)</translation>
    </message>
    <message>
        <source>此处应是%1，却是“%2”</source>
        <translation>%1 should come here, but &quot;%2&quot; does</translation>
    </message>
    <message>
        <source>名称“%1”格式错误</source>
        <translation>the name &quot;%1&quot; is malformed</translation>
    </message>
    <message>
        <source>标签之外有文本：“%1”</source>
        <translation>text outside the tags: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>注释没有结束（缺少“--&gt;”）</source>
        <translation>a comment does not end (no &quot;--&gt;&quot;)</translation>
    </message>
    <message>
        <source>处理指令没有结束（缺少“?&gt;”）</source>
        <translation>a processing instruction does not end (no &quot;?&gt;&quot;)</translation>
    </message>
    <message>
        <source>有 DOCTYPE 声明，交换文件里没有这种声明（文档类型声明和实体声明一律拒绝）</source>
        <translation>a DOCTYPE declaration, which exchange files never have (document type and entity declarations are always refused)</translation>
    </message>
    <message>
        <source>有实体声明（&lt;!ENTITY），不予接受</source>
        <translation>an entity declaration (&lt;!ENTITY), which is not accepted</translation>
    </message>
    <message>
        <source>有 CDATA 段，交换文件里没有这种内容</source>
        <translation>a CDATA section, which exchange files never have</translation>
    </message>
    <message>
        <source>不应有的标记“&lt;!”</source>
        <translation>a markup &quot;&lt;!&quot; that does not belong there</translation>
    </message>
    <message>
        <source>元素名</source>
        <translation>an element name</translation>
    </message>
    <message>
        <source>结束标签 &lt;/%1&gt; 缺少闭合的“&gt;”</source>
        <translation>the end tag &lt;/%1&gt; lacks its closing &quot;&gt;&quot;</translation>
    </message>
    <message>
        <source>文件在标签 &lt;%1&gt; 之内就结束了（可能不完整）</source>
        <translation>the file ends inside the tag &lt;%1&gt; (it may be incomplete)</translation>
    </message>
    <message>
        <source>标签 &lt;%1&gt; 中的“/”后面不是“&gt;”</source>
        <translation>the &quot;/&quot; in the tag &lt;%1&gt; is not followed by &quot;&gt;&quot;</translation>
    </message>
    <message>
        <source>标签 &lt;%1&gt; 没有闭合（缺少“&gt;”？）</source>
        <translation>the tag &lt;%1&gt; is not closed (a missing &quot;&gt;&quot;?)</translation>
    </message>
    <message>
        <source>&lt;%1&gt; 的属性之间应有空白，却是“%2”</source>
        <translation>the attributes of &lt;%1&gt; should be separated by white space, but &quot;%2&quot; comes</translation>
    </message>
    <message>
        <source>标签 &lt;%1&gt; 的属性超过 %2 个，交换文件里没有这样的标签。</source>
        <translation>the tag &lt;%1&gt; has more than %2 attributes; exchange files have no such tag.</translation>
    </message>
    <message>
        <source>属性名</source>
        <translation>an attribute name</translation>
    </message>
    <message>
        <source>&lt;%2&gt; 的属性 %1 没有值</source>
        <translation>the attribute %1 of &lt;%2&gt; has no value</translation>
    </message>
    <message>
        <source>属性 %1 的值没有用引号括起来</source>
        <translation>the value of attribute %1 is not in quotes</translation>
    </message>
    <message>
        <source>属性 %1 的值缺少结束引号（可能不完整）</source>
        <translation>the value of attribute %1 lacks its closing quote (it may be incomplete)</translation>
    </message>
    <message>
        <source>属性 %1 的值中有“&lt;”（缺少结束引号？）</source>
        <translation>the value of attribute %1 holds &quot;&lt;&quot; (a missing closing quote?)</translation>
    </message>
    <message>
        <source>%1 的值中的“&amp;”不是引用的开头（“&amp;”本身应写作 &amp;amp;）</source>
        <translation>the &quot;&amp;&quot; in the value of %1 does not begin a reference (&quot;&amp;&quot; itself is written &amp;amp;)</translation>
    </message>
    <message>
        <source>字符引用 &amp;%1; 没有数字</source>
        <translation>the character reference &amp;%1; has no digits</translation>
    </message>
    <message>
        <source>字符引用 &amp;%1; 格式错误</source>
        <translation>the character reference &amp;%1; is malformed</translation>
    </message>
    <message>
        <source>字符引用 &amp;%1; 超出了 Unicode 的范围</source>
        <translation>the character reference &amp;%1; is beyond the range of Unicode</translation>
    </message>
    <message>
        <source>字符引用 &amp;%1; 表示代理项，不是字符</source>
        <translation>the character reference &amp;%1; stands for a surrogate, not a character</translation>
    </message>
    <message>
        <source>字符引用 &amp;%1; 表示 U+%2，XML 不允许这个字符。</source>
        <translation>the character reference &amp;%1; stands for U+%2, which XML does not allow.</translation>
    </message>
    <message>
        <source>不允许实体引用 &amp;%1;（只允许 &amp;amp; &amp;lt; &amp;gt; &amp;quot; &amp;apos; 和字符引用）</source>
        <translation>the entity reference &amp;%1; is not allowed (only &amp;amp; &amp;lt; &amp;gt; &amp;quot; &amp;apos; and character references are)</translation>
    </message>
</context>
<context>
    <name>korvane::maintenance</name>
    <message>
        <source>正在导入数据...%1</source>
        <translation>Importing data...%1</translation>
    </message>
    <message>
        <source>文件 %1 只有 %2 列，而一条器件记录有 %3 列</source>
        <translation>the file %1 has only %2 columns, and a component record has %3</translation>
    </message>
    <message>
        <source>导入新数据%1条</source>
        <translation>Imported %1 new records</translation>
    </message>
    <message>
        <source>内存不足，无法导入文件 %1</source>
        <translation>Not enough memory to import the file %1</translation>
    </message>
    <message>
        <source>正在清除数据...</source>
        <translation>Clearing data...</translation>
    </message>
    <message>
        <source>数据清除完成！</source>
        <translation>Data cleared!</translation>
    </message>
    <message>
        <source>有%1条数据无法删除</source>
        <translation>%1 records could not be deleted</translation>
    </message>
    <message>
        <source>无法复制到%1：%2 中%3。没有复制任何内容。</source>
        <translation>Cannot copy to %1: in %2, %3. Nothing was copied.</translation>
    </message>
    <message>
        <source>%1的 %2 列%3</source>
        <translation>column %2 of %1 %3</translation>
    </message>
    <message>
        <source>。</source>
        <translation>.</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>不能把目录复制到它自己：%1</source>
        <translation>A catalogue cannot be copied to itself: %1</translation>
    </message>
    <message>
        <source>不能把目录复制到它自己：%1 与 %2 是同一个目录。</source>
        <translation>A catalogue cannot be copied to itself: %1 and %2 are the same catalogue.</translation>
    </message>
    <message>
        <source>%1 中已有 %2 个器件、%3 个封装，没有复制。要用复制的内容替换它们，请加上 --replace。</source>
        <translation>%1 already holds %2 components and %3 packages; nothing was copied. To replace them with the copy, add --replace.</translation>
    </message>
    <message>
        <source>正在复制器件...%1</source>
        <translation>Copying components...%1</translation>
    </message>
    <message>
        <source>正在复制封装...%1</source>
        <translation>Copying packages...%1</translation>
    </message>
    <message>
        <source>已复制 %1 个器件、%2 个封装到%3。</source>
        <translation>Copied %1 components and %2 packages to %3.</translation>
    </message>
    <message>
        <source>不能导出到 %1：它就是正在使用的目录文件。请另选一个文件名。</source>
        <translation>Cannot export to %1: it is the catalogue file in use. Choose another file name.</translation>
    </message>
    <message>
        <source>不能导出到 %1：它是正在使用的目录文件 %2 的日志文件，写入它会损坏目录。请另选一个文件名。</source>
        <translation>Cannot export to %1: it is the journal of the catalogue file %2 in use, and writing it would damage the catalogue. Choose another file name.</translation>
    </message>
    <message>
        <source>不能导出到 %1：它是一个文件夹。请给出一个文件名。</source>
        <translation>Cannot export to %1: it is a folder. Give a file name.</translation>
    </message>
    <message>
        <source>无法写入文件 %1：%2</source>
        <translation>Cannot write the file %1: %2</translation>
    </message>
    <message>
        <source>无法写入 %1：%2。已经写出的内容不完整。</source>
        <translation>Cannot write to %1: %2. What was written is incomplete.</translation>
    </message>
    <message>
        <source>磁盘已满，无法写入文件 %1（所在磁盘 %2 没有剩余空间）。原有的文件保持不变。</source>
        <translation>The disk is full: cannot write the file %1 (the disk %2 has no space left). The existing file stays as it was.</translation>
    </message>
    <message>
        <source>无法写入文件 %1：%2。原有的文件保持不变。</source>
        <translation>Cannot write the file %1: %2. The existing file stays as it was.</translation>
    </message>
    <message>
        <source>无法导出到 %1：%2。已经写出的内容不完整。</source>
        <translation>Cannot export to %1: %2. What was written is incomplete.</translation>
    </message>
    <message>
        <source>无法导出到文件 %1：%2。原有的文件保持不变。</source>
        <translation>Cannot export to the file %1: %2. The existing file stays as it was.</translation>
    </message>
    <message>
        <source>无法写入交换文件：%1</source>
        <translation>Cannot write the exchange file: %1</translation>
    </message>
    <message>
        <source>存的是 %1 字节的二进制数据（BLOB），而不是文本</source>
        <translation>holds %1 bytes of binary data (a BLOB), not text</translation>
    </message>
    <message>
        <source>存的不是有效的 UTF-8 文本（第 %1 个字节是 0x%2）</source>
        <translation>holds no valid UTF-8 text (byte %1 is 0x%2)</translation>
    </message>
    <message>
        <source>含有 NUL 字符（U+0000），交换文件（XML 1.0）和 PostgreSQL 的文本都不能含有这个字符</source>
        <translation>holds a NUL character (U+0000), which neither exchange files (XML 1.0) nor PostgreSQL&apos;s text can hold</translation>
    </message>
    <message>
        <source>有 %1 个字符，而该列最多只能存 %2 个字符</source>
        <translation>has %1 characters, and the column holds at most %2</translation>
    </message>
    <message>
        <source>存的是“%1”，不是日期和时间</source>
        <translation>holds &quot;%1&quot;, which is not a date and time</translation>
    </message>
    <message>
        <source>存的是“%1”，带有不足一秒的部分，而交换文件里的日期和时间只到整秒</source>
        <translation>holds &quot;%1&quot;, with a fraction of a second, and exchange files keep dates and times to whole seconds</translation>
    </message>
    <message>
        <source>%1的 %2 列</source>
        <translation>column %2 of %1</translation>
    </message>
    <message>
        <source>器件 “%1”（代码 “%2”）</source>
        <translation>the component &quot;%1&quot; (code &quot;%2&quot;)</translation>
    </message>
    <message>
        <source>封装 “%1”</source>
        <translation>the package &quot;%1&quot;</translation>
    </message>
    <message>
        <source>另有 %1 个值同样无法导出或复制</source>
        <translation>%1 more values cannot be exported or copied either</translation>
    </message>
    <message>
        <source>它所在的文件系统只能读，不能写</source>
        <translation>the file system it is on is read-only</translation>
    </message>
    <message>
        <source>本用户没有写入它的权限</source>
        <translation>this user may not write it</translation>
    </message>
    <message>
        <source>磁盘已满，无法写入文件 %1（所在磁盘 %2 没有剩余空间）。没有写出文件。</source>
        <translation>The disk is full: cannot write the file %1 (the disk %2 has no space left). No file was written.</translation>
    </message>
    <message>
        <source>无法写入文件 %1：%2。没有写出文件。</source>
        <translation>Cannot write the file %1: %2. No file was written.</translation>
    </message>
    <message>
        <source>无法导出到文件 %1：%2。没有写出文件。</source>
        <translation>Cannot export to the file %1: %2. No file was written.</translation>
    </message>
    <message>
        <source>%1没有加入表 %2</source>
        <translation>%1 was not added to table %2</translation>
    </message>
    <message>
        <source>无法复制到%1：复制期间其他程序在那里建立了目录文件，它没有被改动。没有复制任何内容。</source>
        <translation>Cannot copy to %1: another program made a catalogue file there during the copy, which was left as it is. Nothing was copied.</translation>
    </message>
    <message>
        <source>存的是“%1”，其不足一秒的部分比 PostgreSQL 能存的微秒更细，到了服务器上会被舍入</source>
        <translation>holds &quot;%1&quot;, whose fraction of a second is finer than the microseconds PostgreSQL keeps, and would be rounded on the server</translation>
    </message>
    <message>
        <source>（忽略了不认识的列：%1）</source>
        <translation> (unknown columns ignored: %1)</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>korvane::pages</name>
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
        <translation>No picture is loaded, so nothing can be stored in %1: %1 stays as it is. Load a picture file with &quot;Load file&quot; first</translation>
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
    <message>
        <source>CSV 文件(*.csv)|*.csv</source>
        <translation>CSV file(*.csv)|*.csv</translation>
    </message>
</context>
<context>
    <name>korvane::pictures</name>
    <message>
        <source>图片无法写成 BMP 位图</source>
        <translation>the picture cannot be written as a BMP bitmap</translation>
    </message>
    <message>
        <source>图片文件</source>
        <translation>picture file</translation>
    </message>
    <message>
        <source>无法读取 /proc/self/exe，找不到程序所在的文件夹：%1</source>
        <translation>cannot read /proc/self/exe to find the program&apos;s folder: %1</translation>
    </message>
    <message>
        <source>无法载入图片模块 %1：%2</source>
        <translation>cannot load the picture module %1: %2</translation>
    </message>
    <message>
        <source>图片模块 %1 给出了未知的结果 %2</source>
        <translation>the picture module %1 gave the unknown outcome %2</translation>
    </message>
</context>
<context>
    <name>korvane::postgres</name>
    <message>
        <source>事务中的语句失败，事务已回滚</source>
        <translation>a statement in the transaction failed, and the transaction was rolled back</translation>
    </message>
    <message>
        <source>%1 不接受这项修改（%2）。</source>
        <translation>%1 does not accept this change (%2).</translation>
    </message>
    <message>
        <source>缺少表 %1</source>
        <translation>table %1 is missing</translation>
    </message>
    <message>
        <source>%1 不是表，而是 %2</source>
        <translation>%1 is not a table but %2</translation>
    </message>
    <message>
        <source>表 %1 没有行号列 korvane_row</source>
        <translation>table %1 has no row number column korvane_row</translation>
    </message>
    <message>
        <source>表 %1 的行号列 korvane_row 是 %2%3，而本程序的是由服务器编号的 bigint</source>
        <translation>the row number column korvane_row of table %1 is %2%3, and this program&apos;s is a bigint the server numbers</translation>
    </message>
    <message>
        <source>（不由服务器编号）</source>
        <translation> (not numbered by the server)</translation>
    </message>
    <message>
        <source>表 %1 的列 %2 是 %3，而本程序的是 %4</source>
        <translation>the column %2 of table %1 is %3, and this program&apos;s is %4</translation>
    </message>
    <message>
        <source>表 %1 的列 %2 按排序规则 &quot;%3&quot; 比较，而本程序按 &quot;%4&quot;（逐字节）比较</source>
        <translation>the column %2 of table %1 compares by the collation &quot;%3&quot;, and this program compares by &quot;%4&quot; (byte by byte)</translation>
    </message>
    <message>
        <source>语句没有第 %1 个参数</source>
        <translation>the statement has no parameter %1</translation>
    </message>
    <message>
        <source>服务 %1 所指的目录数据库</source>
        <translation>the catalogue database that the service %1 names</translation>
    </message>
    <message>
        <source>服务器 %1 上的目录数据库 %2</source>
        <translation>the catalogue database %2 on the server %1</translation>
    </message>
    <message>
        <source>（默认）</source>
        <translation> (default)</translation>
    </message>
    <message>
        <source>密码中的 / 要写成 %2F</source>
        <translation>a / in the password is written %2F</translation>
    </message>
    <message>
        <source>服务器 %1 上的目录数据库</source>
        <translation>the catalogue database on the server %1</translation>
    </message>
    <message>
        <source>目录数据库</source>
        <translation>the catalogue database</translation>
    </message>
    <message>
        <source>%1的连接地址格式不正确（%2），没有连接。</source>
        <translation>The connection address of %1 is malformed (%2); no connection was made.</translation>
    </message>
    <message>
        <source>逐行读取的语句不能插入行</source>
        <translation>a statement read row by row cannot insert rows</translation>
    </message>
    <message>
        <source>整表复制读取的语句没有参数</source>
        <translation>a statement read as a whole-table copy takes no parameters</translation>
    </message>
    <message>
        <source>无法加载 PostgreSQL 客户端库 %1：%2</source>
        <translation>cannot load the PostgreSQL client library %1: %2</translation>
    </message>
    <message>
        <source>%1 中存有不是 UTF-8 的文字（数据库的编码是 %2），本程序无法读取（%3）。</source>
        <translation>%1 holds text that is not UTF-8 (the database&apos;s encoding is %2), which this program cannot read (%3).</translation>
    </message>
    <message>
        <source>%1 的名字区分大小写（建立时加了引号），本程序的语句按 %2 找不到它</source>
        <translation>the name of %1 is case-sensitive (it was made in quotes): this program&apos;s statements, which name it %2, do not find it</translation>
    </message>
    <message>
        <source>表 %1 的列 &quot;%2&quot;</source>
        <translation>the column &quot;%2&quot; of table %1</translation>
    </message>
    <message>
        <source>用户名或密码中的 / 和 @ 要写成 %2F 和 %40</source>
        <translation>a / and an @ in the user name or password are written %2F and %40</translation>
    </message>
    <message>
        <source>用户名或密码中的 @ 要写成 %40</source>
        <translation>an @ in the user name or password is written %40</translation>
    </message>
    <message>
        <source>表 &quot;%1&quot;</source>
        <translation>table &quot;%1&quot;</translation>
    </message>
    <message>
        <source>表 %1 中应加入 %2 行，只加入了 %3 行</source>
        <translation>%2 rows were to be added to table %1, and only %3 were</translation>
    </message>
</context>
<context>
    <name>korvane::sqlite</name>
    <message>
        <source>目录文件 %1</source>
        <translation>the catalogue file %1</translation>
    </message>
    <message>
        <source>目录文件 %1 使用预写日志（WAL），还有修改留在 %2 中，没有写回目录文件；它所在的文件夹 %3 不可写，这样的目录文件只能在可写的文件夹中读取。请把它和 %2 一起复制到可写的文件夹中再打开，或由能写入该文件夹的用户打开一次。</source>
        <translation>The catalogue file %1 uses a write-ahead log (WAL) and changes are still in %2, not written back to the catalogue file; its folder %3 is not writable, and such a catalogue file can only be read in a writable folder. Copy it together with %2 to a writable folder and open it there, or have a user who can write to the folder open it once.</translation>
    </message>
    <message>
        <source>缺少表 %1</source>
        <translation>table %1 is missing</translation>
    </message>
    <message>
        <source>%1 不是表，而是 %2</source>
        <translation>%1 is not a table but %2</translation>
    </message>
    <message>
        <source>表 %1 没有行号（WITHOUT ROWID）</source>
        <translation>table %1 has no row numbers (WITHOUT ROWID)</translation>
    </message>
    <message>
        <source>没有给出文件名</source>
        <translation>no file name is given</translation>
    </message>
    <message>
        <source>“:memory:”是 SQLite 的内存数据库，其中的一切都会在程序结束时丢失</source>
        <translation>&quot;:memory:&quot; is SQLite&apos;s in-memory database, whose contents are all lost when the program ends</translation>
    </message>
    <message>
        <source>地址指向另一台主机（%1），SQLite 只能打开本机的文件</source>
        <translation>the address points to another host (%1), and SQLite can only open files on this machine</translation>
    </message>
    <message>
        <source>它是 SQLite 的内存数据库，其中的一切都会在程序结束时丢失</source>
        <translation>it is SQLite&apos;s in-memory database, whose contents are all lost when the program ends</translation>
    </message>
    <message>
        <source>它没有给出文件名，SQLite 会为它建立一个用完即删的临时数据库</source>
        <translation>it gives no file name, so SQLite would make a temporary database for it that is deleted after use</translation>
    </message>
    <message>
        <source>%1 已达到允许的最大文件大小（ulimit -f），无法再写入（%2）。</source>
        <translation>%1 has reached the largest file size allowed (ulimit -f) and cannot be written further (%2).</translation>
    </message>
    <message>
        <source>表 %1 的列 %2 是 %3，会把像数字的文本存成数字（如“007”存成 7），而本程序的是 %4</source>
        <translation>the column %2 of table %1 is %3, which stores a text that reads as a number as that number (&quot;007&quot; as 7), and this program&apos;s is %4</translation>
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
    <message>
        <source>--version 不接受参数，%1 是多余的</source>
        <translation>--version takes no arguments: %1 is one too many</translation>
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
