<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Text</name>
    <message>
        <source>PDF文件“%1”设有密码：请用 --password 或 --password-file 给出密码</source>
        <translation>“%1” is locked with a password: give it with --password or --password-file</translation>
    </message>
    <message>
        <source>PDF文件“%1”的密码不对，什么也没有生成。请检查密码（大小写、输入法）后再试</source>
        <translation>wrong password for “%1”: nothing was made. Check the password (letter case, keyboard layout) and try again</translation>
    </message>
    <message>
        <source>无法创建输出文件夹“%1”：请检查这个位置是否存在、是否可以写入</source>
        <translation>cannot make the output folder “%1”: check that the place exists and can be written</translation>
    </message>
    <message>
        <source>“%1”不是PDF文件：--dpi、--pages 和密码只用于PDF文件</source>
        <translation>“%1” is not a PDF file: --dpi, --pages and a password are for PDF files</translation>
    </message>
    <message>
        <source>行与列之积大于总页数（%1），将会产生较多空白</source>
        <translation>rows × columns is more than the %1 pages: the grids will have blank cells</translation>
    </message>
    <message>
        <source>行与列之积大于总图片数量（%1），将会产生较多空白</source>
        <translation>rows × columns is more than the %1 entries of the folder: the grids will have blank cells</translation>
    </message>
    <message>
        <source>已停止：%1，已写下的文件都是完整的</source>
        <translation>stopped: %1, after its last whole file</translation>
    </message>
    <message numerus="yes">
        <source>完成：%1 → %2（%n 个文件%3）</source>
        <translation>
            <numerusform>done: %1 → %2 (%n file%3)</numerusform>
            <numerusform>done: %1 → %2 (%n files%3)</numerusform>
        </translation>
    </message>
    <message>
        <source>；%1 张重新编码反而更大，已照原样复制原图</source>
        <translation>; %1 kept as they were, a new encoding was larger</translation>
    </message>
    <message>
        <source>它的输出文件夹“%1”里已经是本次“%2”的结果，为免覆盖，已跳过。请用 -o DIR 让每个输入各有自己的输出文件夹（DIR/&lt;输入的名字&gt;）</source>
        <translation>its output folder “%1” already holds what “%2” made in this run; give each input a folder of its own with -o DIR (each then writes DIR/&lt;its name&gt;)</translation>
    </message>
    <message>
        <source>它的输出文件夹“%1”里已经是本次同名输入“%2”的结果，为免覆盖，已跳过。请把其中一个改名，或用另一个 -o DIR 再处理它</source>
        <translation>its output folder “%1” already holds what “%2” made in this run, which has the same name; rename one of them, or run it with another -o DIR</translation>
    </message>
    <message>
        <source>失败：%1</source>
        <translation>failed: %1</translation>
    </message>
    <message>
        <source>汇总：%1 个完成，%2 个失败</source>
        <translation>summary: %1 done, %2 failed</translation>
    </message>
    <message>
        <source>，%1 个被停止</source>
        <translation>, %1 stopped</translation>
    </message>
    <message>
        <source>，%1 个未开始</source>
        <translation>, %1 not started</translation>
    </message>
    <message>
        <source>无法读取密码文件“%1”</source>
        <translation>cannot read the password file “%1”</translation>
    </message>
    <message>
        <source>密码文件“%1”的第一行没有密码</source>
        <translation>the password file “%1” holds no password on its first line</translation>
    </message>
    <message>
        <source>用法见 “lumarel-cli --help”。</source>
        <translation>See “lumarel-cli --help”.</translation>
    </message>
    <message>
        <source>lumarel-cli：无法接管 Ctrl-C：%1</source>
        <translation>lumarel-cli: cannot catch Ctrl-C: %1</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>folder</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>password</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>file</translation>
    </message>
    <message>
        <source>分辨率</source>
        <translation>resolution</translation>
    </message>
    <message>
        <source>页码</source>
        <translation>page list</translation>
    </message>
    <message>
        <source>格式</source>
        <translation>format</translation>
    </message>
    <message>
        <source>质量</source>
        <translation>quality</translation>
    </message>
    <message>
        <source>%1 必须是整数，而不是“%2”</source>
        <translation>%1 must be a whole number, not “%2”</translation>
    </message>
    <message>
        <source>MODE 必须是 普通（或 normal）、720p 或 1080p，而不是“%1”</source>
        <translation>MODE must be 普通 (or normal), 720p or 1080p, not “%1”</translation>
    </message>
    <message>
        <source>TYPE 必须是 jpg 或 png，而不是“%1”</source>
        <translation>TYPE must be jpg or png, not “%1”</translation>
    </message>
    <message>
        <source>--dpi 和 --pages 只用于 convert、long、column 和 grid</source>
        <translation>--dpi and --pages are for convert, long, column and grid</translation>
    </message>
    <message>
        <source>--dpi 必须是 18 到 1200 之间的整数，而不是“%1”</source>
        <translation>--dpi must be a whole number from 18 to 1200, not “%1”</translation>
    </message>
    <message>
        <source>--pages 要给出从1开始的页码，例如 3、2-5 或 1,4,7-，而不是“%1”</source>
        <translation>--pages takes pages from 1 such as 3, 2-5 or 1,4,7-, not “%1”</translation>
    </message>
    <message>
        <source>--format 必须是 png 或 jpg，而不是“%1”</source>
        <translation>--format must be png or jpg, not “%1”</translation>
    </message>
    <message>
        <source>--quality 只用于 --format jpg</source>
        <translation>--quality is for --format jpg</translation>
    </message>
    <message>
        <source>--quality 必须是 1 到 100 之间的整数，而不是“%1”</source>
        <translation>--quality must be a whole number from 1 to 100, not “%1”</translation>
    </message>
    <message>
        <source>“%1”后面要给出一个%2</source>
        <translation>“%1” needs a %2</translation>
    </message>
    <message>
        <source>未知选项“%1”</source>
        <translation>unknown option “%1”</translation>
    </message>
    <message>
        <source>没有给出命令</source>
        <translation>no command given</translation>
    </message>
    <message>
        <source>未知命令“%1”</source>
        <translation>unknown command “%1”</translation>
    </message>
    <message>
        <source>“%1”需要至少一个输入</source>
        <translation>“%1” needs at least one input</translation>
    </message>
    <message>
        <source>“%1”需要 %2 和至少一个输入</source>
        <translation>“%1” needs %2 and at least one input</translation>
    </message>
    <message>
        <source>--password 和 --password-file 只能给出一个</source>
        <translation>give either --password or --password-file, not both</translation>
    </message>
    <message>
        <source>密码只用于PDF文件：“%1”不需要密码</source>
        <translation>a password is for PDF files: “%1” takes none</translation>
    </message>
    <message>
        <source>无法使用数据文件夹“%1”：那里已有一个同名的文件，不是文件夹。请把这个文件移走或改名，再启动 Lumarel</source>
        <translation>cannot use the data folder “%1”: a file of that name is there, not a folder. Move or rename that file, then start Lumarel again</translation>
    </message>
    <message>
        <source>无法创建数据文件夹</source>
        <translation>cannot make the data folder</translation>
    </message>
    <message>
        <source>无法进入数据文件夹</source>
        <translation>cannot open the data folder</translation>
    </message>
    <message>
        <source>没有权限。请检查文件和文件夹的权限，或换一个文件夹</source>
        <translation>permission denied. Check the permissions of the file and its folders, or use another folder</translation>
    </message>
    <message>
        <source>磁盘是只读的。请换一个可以写入的文件夹</source>
        <translation>the disk is read-only. Use a folder that can be written</translation>
    </message>
    <message>
        <source>磁盘空间不足。请清理磁盘后再试</source>
        <translation>the disk is full. Free some space and try again</translation>
    </message>
    <message>
        <source>文件太大，这个磁盘或系统不允许写入这么大的文件。请换一个磁盘上的文件夹，或把图片分成几张</source>
        <translation>the file is too large for this disk or system. Use a folder on another disk, or split the image into several</translation>
    </message>
    <message>
        <source>文件或文件夹不存在，它可能已被移动、改名或删除</source>
        <translation>the file or folder does not exist; it may have been moved, renamed or deleted</translation>
    </message>
    <message>
        <source>路径中有一项不是文件夹</source>
        <translation>a part of the path is not a folder</translation>
    </message>
    <message>
        <source>这是一个文件夹，不是文件</source>
        <translation>this is a folder, not a file</translation>
    </message>
    <message>
        <source>系统资源不足。请关闭其他程序后再试</source>
        <translation>the system is out of resources. Close other programs and try again</translation>
    </message>
    <message>
        <source>路径太长。请换一个路径较短的文件夹</source>
        <translation>the path is too long. Use a folder with a shorter path</translation>
    </message>
    <message>
        <source>读写磁盘出错。请检查磁盘或换一个文件夹</source>
        <translation>the disk reported an input/output error. Check the disk or use another folder</translation>
    </message>
    <message>
        <source>系统报告了一个错误。请检查文件和磁盘后再试</source>
        <translation>the system reported an error. Check the file and the disk and try again</translation>
    </message>
    <message>
        <source>%1“%2”：</source>
        <translation>%1 “%2”: </translation>
    </message>
    <message>
        <source>输出文件夹“%1”是一个链接，指向别的地方。清空或写入它会动到别处的文件，已停止。请删掉这个链接，或把它改名后再试</source>
        <translation>the output folder “%1” is a link to somewhere else; emptying or writing it would touch files elsewhere, so nothing was done. Remove or rename the link and try again</translation>
    </message>
    <message>
        <source>输出文件夹“%1”的位置被一个同名的文件占用了，无法在那里放结果。请把这个文件移走或改名后再试</source>
        <translation>the output folder “%1” cannot be made: a file of that name is in its place. Move or rename that file and try again</translation>
    </message>
    <message>
        <source>无法打开输出文件夹</source>
        <translation>cannot open the output folder</translation>
    </message>
    <message>
        <source>无法创建输出文件夹</source>
        <translation>cannot make the output folder</translation>
    </message>
    <message>
        <source>另一个任务正在写入这个文件夹“%1”，两个任务同时写入会弄乱结果。请等它完成后再试</source>
        <translation>another job is writing the folder “%1”; two jobs writing at once would mix up the results. Wait until it has finished and try again</translation>
    </message>
    <message>
        <source>无法清空输出文件夹，删不掉其中的</source>
        <translation>cannot empty the output folder: cannot remove</translation>
    </message>
    <message>
        <source>文件名 &quot;%1&quot; 太短，读不出页码</source>
        <translation>the file name &quot;%1&quot; is too short to hold a page number</translation>
    </message>
    <message>
        <source>文件名 &quot;%1&quot; 中的 &quot;%2&quot; 不是整数</source>
        <translation>&quot;%2&quot; in the file name &quot;%1&quot; is not a whole number</translation>
    </message>
    <message>
        <source>无法写入</source>
        <translation>cannot write</translation>
    </message>
    <message>
        <source>图片文件头写的尺寸和数据不符，文件可能已损坏或被改过</source>
        <translation>the size in the image&apos;s header does not match its data; the file may be damaged or altered</translation>
    </message>
    <message>
        <source>是隔行扫描的超大png图片，要整张解码，内存不够（可先另存为非隔行扫描的png）</source>
        <translation>is a very large interlaced png image, which must be decoded whole: there is not enough memory (save it as a non-interlaced png first)</translation>
    </message>
    <message>
        <source>是超大的渐进式jpg图片，要整张解码，占用的内存太多（可先另存为普通的jpg）</source>
        <translation>is a very large progressive jpg image, which must be decoded whole: it would take too much memory (save it as a baseline jpg first)</translation>
    </message>
    <message>
        <source>不是png或jpg图片（文件里是别的格式）</source>
        <translation>is not a png or jpg image (the file holds another format)</translation>
    </message>
    <message>
        <source>不是png图片（文件里是别的格式）</source>
        <translation>is not a png image (the file holds another format)</translation>
    </message>
    <message>
        <source>不是普通文件，而是文件夹、设备、管道或指向它们的链接</source>
        <translation>is not a regular file but a folder, device, pipe or a link to one</translation>
    </message>
    <message>
        <source>是一个空文件，不是图片</source>
        <translation>is an empty file, not an image</translation>
    </message>
    <message>
        <source>（文件名里有无法识别的字符）</source>
        <translation> (the name holds characters that cannot be read)</translation>
    </message>
    <message>
        <source>无法写入：</source>
        <translation>cannot write: </translation>
    </message>
    <message>
        <source>页面太大（%1 × %2 点），超过了PDF格式允许的最大页面（14400 × 14400 点），无法渲染。这一页可能已损坏，请用PDF阅读器检查</source>
        <translation>the page is too large (%1 × %2 points), beyond the largest page PDF allows (14400 × 14400 points), and cannot be drawn. The page may be damaged: check it in a PDF reader</translation>
    </message>
    <message>
        <source>内存不足，无法渲染这一页。请关闭其他程序后再试</source>
        <translation>not enough memory to draw this page. Close other programs and try again</translation>
    </message>
    <message>
        <source>这一页已损坏，无法渲染。请用PDF阅读器检查这一页，或者换一个完好的PDF文件
(%1)</source>
        <translation>this page is damaged and cannot be drawn. Check the page in a PDF reader, or use a sound PDF file
(%1)</translation>
    </message>
    <message>
        <source>这一页需要的内存太多（超过 %1 MB），无法渲染：它可能含有极大的图片，或者已损坏。请用PDF阅读器检查这一页</source>
        <translation>this page needs too much memory (more than %1 MB) and cannot be drawn: it may hold a huge image, or be damaged. Check the page in a PDF reader</translation>
    </message>
    <message>
        <source>这一页有 %1 × %2 像素，太大，无法存成jpg。请改用png格式，或降低分辨率</source>
        <translation>this page has %1 × %2 pixels, too large to save as jpg. Use the png format, or a lower resolution</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>
……还有 %1 张</source>
        <translation>
… and %1 more</translation>
    </message>
    <message>
        <source>无法读取图片文件夹</source>
        <translation>cannot read the image folder</translation>
    </message>
    <message>
        <source>文件夹“%1”中没有 png 或 jpg 图片，没有可压缩的内容</source>
        <translation>the folder “%1” holds no png or jpg images: there is nothing to compress</translation>
    </message>
    <message>
        <source>请选png格式</source>
        <translation>choose the png format</translation>
    </message>
    <message>
        <source>，或换用%1宽度模式</source>
        <translation>, or the %1 width mode</translation>
    </message>
    <message>
        <source>请把这些文件换成完好的png或jpg图片，或把它们移出这个文件夹后再压缩</source>
        <translation>replace these files with sound png or jpg images, or move them out of this folder, and compress again</translation>
    </message>
    <message>
        <source>请照上面说的处理这些图片，或把它们移出这个文件夹后再压缩</source>
        <translation>deal with these images as said above, or move them out of this folder, and compress again</translation>
    </message>
    <message>
        <source>高</source>
        <translation>tall</translation>
    </message>
    <message>
        <source>宽</source>
        <translation>wide</translation>
    </message>
    <message>
        <source>压缩后是%1×%2像素，jpg图片最多%3像素%4，存不下</source>
        <translation>would be %1×%2 pixels once compressed; a jpg image can be at most %3 pixels %4</translation>
    </message>
    <message>
        <source>是%1×%2像素的%3图片，超过了%4能读的上限（宽和高最多%5像素），无法读取；请先把它裁成几张较小的图片</source>
        <translation>is a %1×%2 pixel %3 image, beyond what %4 can read (at most %5 pixels wide and tall); cut it into several smaller images first</translation>
    </message>
    <message>
        <source>jpg解码库</source>
        <translation>the jpg decoder</translation>
    </message>
    <message>
        <source>图像库libvips</source>
        <translation>the image library libvips</translation>
    </message>
    <message>
        <source>；请选png格式</source>
        <translation>; choose the png format</translation>
    </message>
    <message>
        <source>已损坏，无法读取</source>
        <translation>is damaged and cannot be read</translation>
    </message>
    <message>
        <source>无法写入压缩结果</source>
        <translation>cannot write the compressed image</translation>
    </message>
    <message>
        <source>亲！你还没有选择图片所在文件夹</source>
        <translation>no image folder has been chosen yet</translation>
    </message>
    <message>
        <source>pdf还在转换成图片，正在写入文件夹“%1”，请等转换完成后再开始</source>
        <translation>a PDF is still being converted into the folder “%1”: wait until the conversion has finished, then start</translation>
    </message>
    <message>
        <source>文件夹“%1”不存在或无法打开</source>
        <translation>the folder “%1” does not exist or cannot be opened</translation>
    </message>
    <message>
        <source>你当前路径下没有任何png或者jpg图片</source>
        <translation>the folder holds no png or jpg images</translation>
    </message>
    <message>
        <source>（只认文件名以 .png、.jpg 或 .jpeg 结尾的图片，大小写均可；已跳过“%1”%2）</source>
        <translation> (only files named *.png, *.jpg or *.jpeg in any case count; skipped “%1”%2)</translation>
    </message>
    <message>
        <source>等 %1 项</source>
        <translation> and others, %1 entries in all</translation>
    </message>
    <message>
        <source>图片文件夹不能同时作为它自己的输出文件夹“%1”，请换一个文件夹</source>
        <translation>an image folder cannot also be its own output folder “%1”: use another folder</translation>
    </message>
    <message>
        <source>亲，你选择的不是pdf文件</source>
        <translation>this is not a pdf file</translation>
    </message>
    <message>
        <source>亲！还没有输入&lt;b&gt;“拼接数量”&lt;/b&gt;呢？最大不能超过图片总数&lt;b&gt;%1&lt;/b&gt;哦</source>
        <translation>the number of images per long image is missing; it can be at most the %1 images of the folder</translation>
    </message>
    <message>
        <source>拼接数量必须是大于0的整数，也不能太大</source>
        <translation>the number of images per long image must be a whole number above 0, and not too large</translation>
    </message>
    <message>
        <source>亲！还有三个空没填全，没法开始</source>
        <translation>rows, columns and gap must all be given before the grid can start</translation>
    </message>
    <message>
        <source>拼接行数必须是大于0的整数，也不能太大</source>
        <translation>the number of rows must be a whole number above 0, and not too large</translation>
    </message>
    <message>
        <source>拼接列数必须是大于0的整数，也不能太大</source>
        <translation>the number of columns must be a whole number above 0, and not too large</translation>
    </message>
    <message>
        <source>拼接间隙不能是负数，也不能太大</source>
        <translation>the gap must not be negative, nor too large</translation>
    </message>
    <message>
        <source>找不到PDF文件“%1”，它可能已被移动、改名或删除</source>
        <translation>the PDF file “%1” was not found; it may have been moved, renamed or deleted</translation>
    </message>
    <message>
        <source>“%1”是一个文件夹，不是PDF文件</source>
        <translation>“%1” is a folder, not a PDF file</translation>
    </message>
    <message>
        <source>无法读取PDF文件“%1”，请检查文件权限</source>
        <translation>cannot read the PDF file “%1”: check its permissions</translation>
    </message>
    <message>
        <source>PDF文件“%1”是空文件（0字节）</source>
        <translation>the PDF file “%1” is empty (0 bytes)</translation>
    </message>
    <message>
        <source>PDF文件“%1”里没有可以读取的页面：文件已损坏，或者是一个空文档。请用PDF阅读器打开它检查，或者换一个PDF文件</source>
        <translation>the PDF file “%1” has no page that can be read: the file is damaged, or an empty document. Open it in a PDF reader to check, or use another PDF file</translation>
    </message>
    <message>
        <source>第%1页（%2）：%3</source>
        <translation>page %1 (%2): %3</translation>
    </message>
    <message>
        <source>有1页没能导出成图片：</source>
        <translation>1 page could not be exported as an image:</translation>
    </message>
    <message>
        <source>全部%1页都没能导出成图片，原因相同：</source>
        <translation>none of the %1 pages could be exported as images, all for the same reason:</translation>
    </message>
    <message>
        <source>有%1页没能导出成图片，原因相同：</source>
        <translation>%1 pages could not be exported as images, all for the same reason:</translation>
    </message>
    <message>
        <source>有%1页没能导出成图片：
</source>
        <translation>%1 pages could not be exported as images:
</translation>
    </message>
    <message>
        <source>
……</source>
        <translation>
…</translation>
    </message>
    <message>
        <source>内存不足，无法打开PDF文件“%1”</source>
        <translation>not enough memory to open the PDF file “%1”</translation>
    </message>
    <message>
        <source>PDF文件“%1”设有密码，要输入密码才能转换</source>
        <translation>the PDF file “%1” is locked with a password: it can be converted only with its password</translation>
    </message>
    <message>
        <source>PDF文件“%1”的密码不对，无法打开。请检查密码（大小写、输入法）后再试</source>
        <translation>wrong password for the PDF file “%1”: it cannot be opened. Check the password (letter case, keyboard layout) and try again</translation>
    </message>
    <message>
        <source>无法打开“%1”：它不是PDF文件，或者文件已损坏</source>
        <translation>cannot open “%1”: it is not a PDF file, or the file is damaged</translation>
    </message>
    <message>
        <source>PDF文件“%1”只有%2页，没有第%3页</source>
        <translation>the PDF file “%1” has only %2 pages: there is no page %3</translation>
    </message>
    <message>
        <source>PDF文件“%1”没有打开</source>
        <translation>the PDF file “%1” was not opened</translation>
    </message>
    <message>
        <source>无法写入拼接结果</source>
        <translation>cannot write the stitched image</translation>
    </message>
    <message>
        <source>图片“%1”已损坏，无法读取，“%2”没有生成。请重新导出这一页，或把它移出这个文件夹后再试</source>
        <translation>the image “%1” is damaged and cannot be read, so “%2” was not made. Export that page again, or move it out of this folder, and try again</translation>
    </message>
    <message>
        <source>无法生成“%1”。请检查磁盘空间和图片后再试</source>
        <translation>cannot make “%1”. Check the disk space and the images and try again</translation>
    </message>
    <message>
        <source>长图太高了：要叠成 %1 像素高，最多只能 %2 像素。请减少每张长图的图片数</source>
        <translation>the long image would be too tall: %1 pixels, at most %2 are possible. Put fewer images in each long image</translation>
    </message>
    <message>
        <source>拼接后的图片太%1了：要 %2 像素，最多只能 %3 像素。请减少%4或间隔</source>
        <translation>the stitched image would be too %1: %2 pixels, at most %3 are possible. Use fewer %4 or a smaller gap</translation>
    </message>
    <message>
        <source>列数</source>
        <translation>columns</translation>
    </message>
    <message>
        <source>行数</source>
        <translation>rows</translation>
    </message>
    <message>
        <source>每张长图的图片数必须大于0，现在是 %1</source>
        <translation>the number of images per long image must be above 0, not %1</translation>
    </message>
    <message>
        <source>行数和列数都必须大于0，现在是 %1 行 %2 列</source>
        <translation>rows and columns must both be above 0, not %1 rows and %2 columns</translation>
    </message>
    <message>
        <source>图片间隔不能是负数，现在是 %1</source>
        <translation>the gap between images must not be negative, not %1</translation>
    </message>
    <message>
        <source>无法读取图片</source>
        <translation>cannot read the image</translation>
    </message>
    <message>
        <source>“%1”%2，无法拼接。请把它移出这个文件夹，或换成完好的png或jpg图片后再试</source>
        <translation>“%1” %2, and cannot be stitched. Move it out of this folder, or replace it with a sound png or jpg image, and try again</translation>
    </message>
    <message>
        <source>图片“%1”已损坏，不是完好的%2图片，无法拼接。请重新导出这一页，或把它移出这个文件夹后再试</source>
        <translation>the image “%1” is damaged, not a sound %2 image, and cannot be stitched. Export that page again, or move it out of this folder, and try again</translation>
    </message>
    <message>
        <source>文件夹“%1”中没有可拼接的png或jpg图片（只拼接文件名以 .png、.jpg 或 .jpeg 结尾的图片，大小写均可）</source>
        <translation>the folder “%1” holds no png or jpg images to stitch (only files named *.png, *.jpg or *.jpeg in any case are stitched)</translation>
    </message>
    <message>
        <source>页面是空的（没有宽度或高度），无法拼接。这一页可能已损坏，请用PDF阅读器检查</source>
        <translation>the page is empty (no width or height) and cannot be stitched. It may be damaged: check it in a PDF reader</translation>
    </message>
    <message>
        <source>第%1页（PDF文件“%2”）无法读取，什么也没有生成：%3</source>
        <translation>page %1 of the PDF file “%2” cannot be read, so nothing was made: %3</translation>
    </message>
    <message>
        <source>第%1页（PDF文件“%2”）无法渲染，“%3”没有生成：%4</source>
        <translation>page %1 of the PDF file “%2” cannot be drawn, so “%3” was not made: %4</translation>
    </message>
    <message numerus="yes">
        <source>有 %n 张图片压缩成jpg后超出jpg的尺寸上限，没有开始压缩，输出文件夹未改动：
%1
%2后再压缩</source>
        <translation>
            <numerusform>%n image would be beyond jpg&apos;s size limit once compressed; nothing was compressed and the output folder is unchanged:
%1
%2, then compress again</numerusform>
            <numerusform>%n images would be beyond jpg&apos;s size limit once compressed; nothing was compressed and the output folder is unchanged:
%1
%2, then compress again</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>有 %n 张图片无法压缩，已跳过（其余图片已压缩完成）：
%1
%2</source>
        <translation>
            <numerusform>%n image could not be compressed and was skipped (the other images were compressed):
%1
%2</numerusform>
            <numerusform>%n images could not be compressed and were skipped (the other images were compressed):
%1
%2</numerusform>
        </translation>
    </message>
    <message>
        <source>密码文件“%1”里有空字符，不是文本：请给出第一行是密码的文本文件</source>
        <translation>the password file “%1” holds a null character, so it is not text: give a text file whose first line is the password</translation>
    </message>
    <message>
        <source>密码文件“%1”的第一行超过 %2 字节，不像是密码：请给出第一行是密码的文本文件</source>
        <translation>the first line of the password file “%1” is longer than %2 bytes, so it is not a password: give a text file whose first line is the password</translation>
    </message>
    <message>
        <source>输出文件夹“%1”就是“%2”所在的文件夹，结果不能和输入放在一起，请换一个输出文件夹</source>
        <translation>the output folder “%1” is the folder that holds “%2”; results may not go beside their input. Choose another output folder</translation>
    </message>
    <message>
        <source>输出文件夹“%1”的名字不能用作文件夹名，已停止，什么也没有改动</source>
        <translation>the output folder “%1” has a name that cannot be a folder name; stopped, nothing was changed</translation>
    </message>
    <message>
        <source>没有给出输出文件夹，已停止，什么也没有改动</source>
        <translation>no output folder was given; stopped, nothing was changed</translation>
    </message>
    <message>
        <source>无法删除上次任务留下的结果</source>
        <translation>cannot remove an earlier result</translation>
    </message>
    <message>
        <source>%1 不能超过要拼接的页数 %2，现在是 %3</source>
        <translation>%1 cannot be more than the %2 pages to stitch, not %3</translation>
    </message>
    <message>
        <source>%1 不能超过文件夹里的项数 %2，现在是 %3</source>
        <translation>%1 cannot be more than the %2 entries of the folder, not %3</translation>
    </message>
    <message>
        <source>；其中 %1 张降低了画质或缩小了尺寸，才不超过 %2</source>
        <translation>; %1 needed a lower quality or size to fit within %2</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>size</translation>
    </message>
    <message>
        <source>%1 必须是0或更大的整数，而不是“%2”</source>
        <translation>%1 must be a whole number of 0 or more, not “%2”</translation>
    </message>
    <message>
        <source>%1 必须是大于0的整数，而不是“%2”</source>
        <translation>%1 must be a whole number greater than 0, not “%2”</translation>
    </message>
    <message>
        <source>--max-size 只用于 compress</source>
        <translation>--max-size is only for compress</translation>
    </message>
    <message>
        <source>--max-size 要给出至少 1K 的大小，例如 500K、2M 或 300000（字节），而不是“%1”</source>
        <translation>--max-size takes a size of at least 1K, such as 500K, 2M or 300000 (bytes), not “%1”</translation>
    </message>
    <message>
        <source>%1 字节</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>缩到最小仍有 %1 字节，超过了每张最多 %2 字节的上限</source>
        <translation>even at its smallest it takes %1 bytes, over the limit of %2 bytes each</translation>
    </message>
    <message>
        <source>拼接后的图片是 %1×%2 像素，超过了 %3 像素，看图软件打不开。请减少行数、列数或间隔</source>
        <translation>the stitched image would be %1×%2 pixels, over %3 pixels, which image viewers do not open. Use fewer rows or columns, or a smaller gap</translation>
    </message>
    <message numerus="yes">
        <source>%n 张图高于JPEG能存的 %1 像素，已各自切成几张，每张不超过 %1 像素高</source>
        <translation>
            <numerusform>%n image was taller than the %1 pixels JPEG holds, and was cut into parts of at most %1 pixels each</numerusform>
            <numerusform>%n images were taller than the %1 pixels JPEG holds, and were each cut into parts of at most %1 pixels</numerusform>
        </translation>
    </message>
    <message>
        <source>高度</source>
        <translation>height</translation>
    </message>
    <message>
        <source>--format 和 --quality 只用于 convert、long、column 和 grid</source>
        <translation>--format and --quality are for convert, long, column and grid</translation>
    </message>
    <message>
        <source>--max-height 只用于 long 和 column</source>
        <translation>--max-height is for long and column</translation>
    </message>
    <message>
        <source>--max-height 必须是 %1 到 %2 之间的整数，而不是“%3”</source>
        <translation>--max-height must be a whole number from %1 to %2, not “%3”</translation>
    </message>
    <message>
        <source>这张长图高 %1 像素，很多看图软件和聊天软件打不开超过 65535 像素高的图片。可以用“单列拼接”每张少放几页。</source>
        <translation>This long image is %1 pixels high; many image viewers and chat programs cannot open images higher than 65535 pixels. “单列拼接” (single column) with fewer pages per image makes shorter ones.</translation>
    </message>
    <message>
        <source>JPEG图片最宽只能 %1 像素，拼接后要 %2 像素宽。请减少列数或间隔，或改存PNG</source>
        <translation>a JPEG image can be at most %1 pixels wide, and this one would be %2. Use fewer columns or a smaller gap, or write PNG</translation>
    </message>
    <message>
        <source>JPEG图片最宽只能 %1 像素，最宽的一页有 %2 像素宽。请改存PNG</source>
        <translation>a JPEG image can be at most %1 pixels wide, and the widest page is %2. Write PNG instead</translation>
    </message>
    <message>
        <source>用法：lumarel-cli [选项] 命令 [数值] 输入...

  convert FILE.pdf...                 把PDF的每一页导出到它旁边的 导出图片/page_N.png
  long DIR...                         把文件夹里所有png和jpg图片叠成一张长图 一键长图/page_0.png
  column N DIR...                     每N张图片拼成一张长图，放进 单列长图
  grid ROWS COLUMNS GAP DIR...        每 ROWS 行 COLUMNS 列拼成一张图，间隙 GAP 像素，放进 矩阵长图
  long | column N | grid ROWS COLUMNS GAP  FILE.pdf...
                                      把PDF的页面直接拼成长图，不写出页面图片；
                                      输出文件夹在PDF旁边
  compress MODE TYPE QUALITY DIR...   压缩文件夹里的每张图片，放进
                                      普通图(压缩后)、720P图(压缩后) 或 1080P图(压缩后)
        MODE：普通（或 normal）、720p、1080p   TYPE：jpg、png   QUALITY：整数
        （720P、1080P、jpeg 也可以，大小写均可）
  --help | --version

文件夹里的图片：文件名以 .png、.jpg 或 .jpeg 结尾（大小写均可）的png或jpg图片；
带EXIF方向的照片按看图软件显示的样子摆正。输入和 -o 也可以是文件管理器复制的 file:// 网址。
</source>
        <translation>Usage: lumarel-cli [OPTIONS] COMMAND [VALUES] INPUT...

  convert FILE.pdf...                 every page to 导出图片/page_N.png beside the PDF
  long DIR...                         all PNG and JPEG pages of DIR stacked into 一键长图/page_0.png
  column N DIR...                     N pages per long image, into 单列长图
  grid ROWS COLUMNS GAP DIR...        grids of ROWS x COLUMNS pages, GAP pixels apart, into 矩阵长图
  long | column N | grid ROWS COLUMNS GAP  FILE.pdf...
                                      the PDF&apos;s pages drawn straight into them, no page files
                                      written; the output folder is beside the PDF
  compress MODE TYPE QUALITY DIR...   every image shrunk and re-encoded, into
                                      普通图(压缩后), 720P图(压缩后) or 1080P图(压缩后)
        MODE: 普通 (or normal), 720p, 1080p   TYPE: jpg, png   QUALITY: a whole number
        (720P, 1080P and jpeg as well, in any case)
  --help | --version

The images of a DIR: its files named *.png, *.jpg or *.jpeg in any case, each read as
the PNG or JPEG it holds; a photo with an EXIF orientation is turned upright, as
viewers show it. An input or -o may be the file:// URL a file manager copies.
</translation>
    </message>
    <message>
        <source>
输出文件夹建在输入的旁边，和 Lumarel 窗口一样，或用 -o 放进 DIR。任务只删除同类任务以前写下、
之后没人改过的文件（拼接和压缩在开始时，转换在转完全部页面后）；你的其他文件都不动。
多个输入依次处理；一个输入失败不影响其余的，最后列出汇总。

选项：
  -o, --output DIR  每个输入的结果放进 DIR/&lt;输入的名字（去掉 .pdf）&gt;/ 里各任务自己的文件夹
                  （导出图片、一键长图、单列长图、矩阵长图、720P图(压缩后)……），
                  而不是输入旁边；DIR 不存在时会创建
      --dpi N     convert，以及对PDF的 long/column/grid：按 N dpi 渲染页面
                  （18 到 1200；不给时 144）
      --pages LIST  同上：只用这些页，从1数起：3、2-5、1,4,7-
      --format png|jpg  convert：页面文件的格式；long、column、grid：拼接结果的格式，
                  page_N.jpg 透明处垫白、16位降为8位；jpg 可用 --quality Q（1 到 100，默认90）。
                  高于 65500 像素（JPEG的上限）的图切成几张，名字同 --max-height，并提示一次
      --max-height N  long、column：每张图最多 N 像素高（%1 到 %2），更高的切成几张，
                  拼回去就是整张图。每张切在它最后四分之一里最后一行空白（整行同一颜色）之后，
                  不会把一行字切开；那里没有空白行就切在第 N 行。long 切成 page_0、page_1……；
                  column 的第 X 张切成 page_X_0、page_X_1……，不用切的也叫 page_X_0
      --max-size SIZE  compress：每张输出不超过 SIZE（500K、2M 或字节数，至少 1K），
                  办法同 普通：先降画质，再缩小尺寸；普通 就是 --max-size 1M
      --password PW       加密PDF的密码，照输入的样子给出
      --password-file FILE  同上，密码是 FILE 的第一行（- 表示从标准输入读，
                  这样密码不会出现在进程列表里）
  -q, --quiet     只显示错误
  -v, --verbose   每写完一个文件，在标准输出打印它的路径，一行一个（供脚本接着处理）
      --stats     每个任务结束后在标准输出打印 &quot;JOB steps=N wall_ms=T peak_rss_kb=K&quot;
                  （peak_rss_kb：整个进程到此为止的内存峰值）
  -h, --help      显示本帮助
  -V, --version   显示版本
  --              其后不再有选项（用于以 &quot;--&quot; 开头的输入名）

进度显示在标准错误上：在终端里每个任务一行，不断刷新；否则每写完一个文件打印一行。
Ctrl-C（或 SIGTERM）会很快停止任务，正在渲染的页面也会中断；写下的每个文件都是完整的。

退出状态：0 全部完成，1 有输入失败，2 用法错误，130 被 Ctrl-C 或 SIGTERM 停止。
</source>
        <translation>
Each output folder is made beside the input, as the Lumarel window makes it, or
in DIR with -o. A job removes only files that a job of its kind wrote there and
nobody has changed since (stitching and compression when they start, a conversion
once every page is written); your other files are never touched. The inputs run
one after another; a failed input does not stop the others, and the end prints a
summary. Many files on several cores: xargs -P or GNU parallel, each
job with its own -o folder or its own inputs.

Options:
  -o, --output DIR  each input&apos;s output goes to its job&apos;s own folder in
                  DIR/&lt;input name without .pdf&gt;/ (导出图片, 一键长图, 单列长图,
                  矩阵长图, 720P图(压缩后), …) instead of beside the input; DIR is
                  made as needed
      --dpi N     convert, and long/column/grid of a PDF: draw the pages at N dpi
                  (18 to 1200; 144 without it)
      --pages LIST  the same: only these pages, from 1: 3, 2-5, 1,4,7-
      --format png|jpg  convert: the page files&apos; format; long, column, grid: the
                  stitched images&apos; format, page_N.jpg with transparency on white and
                  16 bits brought to 8; --quality Q for jpg (1 to 100; 90). An image
                  higher than JPEG&apos;s 65500 pixels is cut into parts, named as with
                  --max-height, and a line says so
      --max-height N  long, column: images at most N pixels high (%1 to %2); a
                  higher one is cut into parts that join into the whole image. Each
                  cut comes after the last blank row (a row all of one colour) in the
                  part&apos;s last quarter, so no line of text is cut; without one, at
                  row N. long writes page_0, page_1, …; column cuts its image X into
                  page_X_0, page_X_1, …, and one that fits is page_X_0 too
      --max-size SIZE  compress: every output within SIZE (500K, 2M or bytes, at
                  least 1K), by the steps of 普通: a lower quality, then smaller
                  sides; 普通 is --max-size 1M
      --password PW       the password of locked PDFs, as typed
      --password-file FILE  the same, from the first line of FILE (- for standard
                  input, which keeps it out of the process list)
  -q, --quiet     print nothing but errors
  -v, --verbose   print the path of each file written on standard output, one per
                  line, for a script to take on
      --stats     after each job, print &quot;JOB steps=N wall_ms=T peak_rss_kb=K&quot; on
                  standard output (peak_rss_kb: the peak of the whole process so far)
  -h, --help      show this help
  -V, --version   show the version
  --              no options after this (for inputs whose names start with &quot;--&quot;)

Progress goes to standard error: on a terminal one updating line per job, otherwise
one line per finished file. Ctrl-C (or SIGTERM) stops the running job within moments,
breaking off the page being drawn; every file written is whole.

Exit status: 0 every input done, 1 an input failed, 2 usage error,
130 stopped by Ctrl-C or SIGTERM.
</translation>
    </message>
    <message>
        <source>无法再次打开PDF文件“%1”：它可能已被移动、改名或换成了别的文件</source>
        <translation>cannot open the PDF file “%1” again: it may have been moved, renamed or replaced by another file</translation>
    </message>
    <message numerus="yes">
        <source>已导出 %n 页 → %1</source>
        <translation>
            <numerusform>Exported %n page → %1</numerusform>
            <numerusform>Exported %n pages → %1</numerusform>
        </translation>
    </message>
    <message>
        <source>已生成长图 → %1</source>
        <translation>Made the long image → %1</translation>
    </message>
    <message numerus="yes">
        <source>已生成 %n 张长图 → %1</source>
        <translation>
            <numerusform>Made %n long image → %1</numerusform>
            <numerusform>Made %n long images → %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已压缩 %n 张图片 → %1</source>
        <translation>
            <numerusform>Compressed %n image → %1</numerusform>
            <numerusform>Compressed %n images → %1</numerusform>
        </translation>
    </message>
    <message>
        <source>打开文件夹</source>
        <translation>Open folder</translation>
    </message>
</context>
</TS>
