// Which encoding a text file without a mark is read in: the files other
// programs write (python's codecs), the files that once read as other text,
// and the measure of ICU's charset detector against our reading.

#include "TextFileEncoding.h"

#include "AnsiText.h"
#include "TestSupport.h"
#include "TextSamples.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <unicode/ucsdet.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The name of the best match of ICU's charset detector for bytes ("-" for
// none).
std::string IcuBestMatch(const QByteArray& bytes)
{
    UErrorCode error = U_ZERO_ERROR;
    UCharsetDetector* detector = ucsdet_open(&error);
    ucsdet_setText(detector, bytes.constData(), static_cast<int32_t>(bytes.size()), &error);
    const UCharsetMatch* match = ucsdet_detect(detector, &error);
    std::string name = match && U_SUCCESS(error) ? ucsdet_getName(match, &error) : "-";
    ucsdet_close(detector);
    return U_SUCCESS(error) ? name : "-";
}

std::string Name(TTextFileEncoding encoding)
{
    return TextFileEncodingName(encoding);
}

// The text python wrote for lines (TPythonTextFile: CR LF after each line in
// GBK, LF otherwise).
QString WrittenText(const QStringList& lines, const char* encoding)
{
    const QString end = QByteArray(encoding) == "gbk" ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text;
    for (const QString& line : lines)
        text += line + end;
    return text;
}

}  // namespace

// The cases each encoding learners bring must get right, written by
// python, and what three readers make of them: the rule this program had
// before (recorded: bytes that were no UTF-8 were GBK; two-byte UTF-8 by
// runs, a lone character counting for neither side), ICU's charset detector
// (ucsdet, measured here on every run) and ours, which is the reading the
// program takes. ICU decides no case better than ours: it reads valid UTF-8
// as UTF-8 (study学习, 学习, A同学), short Big5 and Windows-1252 as
// ISO-8859-1 and short GBK as KOI8-R, and UTF-16 of Chinese without ASCII
// as big-endian; where it is right (UTF-16 with ASCII, long Big5, long GBK,
// Windows-1252 with curly quotes, English UTF-8) ours is too. So the final
// choice is ours throughout, and ICU is not linked into the program.
TEST(TextFileEncoding, TheMeasuredTable)
{
    const QStringList srt{QStringLiteral("1"), QStringLiteral("00:00:01,000 --> 00:00:03,000"),
                          QStringLiteral("I don’t think it’s “fine”."), QString(), QStringLiteral("2"),
                          QStringLiteral("00:00:04,000 --> 00:00:06,000"), QStringLiteral("We met at the café on Friday.")};
    QStringList cues;
    for (int i = 0; i < 30; ++i)
        cues << QString::number(i + 1) << QStringLiteral("00:00:%1,000 --> 00:00:%1,500").arg(i, 2, 10, QLatin1Char('0'))
             << QStringLiteral("Line %1: you’re right, it isn’t “easy” – but we’ll try.").arg(i) << QString();
    const QStringList traditional{QStringLiteral("我們今天學習英文。"), QStringLiteral("這是一個很好的問題。"),
                                  QStringLiteral("請問你叫什麼名字？"), QStringLiteral("他說他明天會來。"),
                                  QStringLiteral("老師讓我們寫一篇文章。")};
    const QStringList simplified{QStringLiteral("我们今天学习英语。"), QStringLiteral("这是一个很好的问题。"),
                                 QStringLiteral("请问你叫什么名字？"), QStringLiteral("他说他明天会来。"),
                                 QStringLiteral("老师让我们写一篇文章。")};
    using E = TTextFileEncoding;
    const struct TRow {
        const char* Name;
        QStringList Lines;
        const char* Written;  // python's name of the encoding
        const char* Before;   // what the rule before read it as
        const char* Icu;      // ICU's best match
        E Read;               // ours
    } rows[] = {
        {"Windows-1252: don’t, it’s, “fine”", {QStringLiteral("I don’t think it’s “fine”.")}, "cp1252", "GBK", "windows-1252", E::Windows1252},
        {"Windows-1252: café", {QStringLiteral("café")}, "cp1252", "GBK", "UTF-16BE", E::Windows1252},
        {"Windows-1252: naïve résumé", {QStringLiteral("naïve résumé")}, "cp1252", "GBK", "ISO-8859-9", E::Windows1252},
        {"Windows-1252: £5", {QStringLiteral("It costs £5.")}, "cp1252", "GBK", "ISO-8859-1", E::Windows1252},
        {"Windows-1252: /æ/", {QStringLiteral("The vowel /æ/ as in cat.")}, "cp1252", "GBK", "ISO-8859-1", E::Windows1252},
        {"Windows-1252: Voilà, à bientôt", {QStringLiteral("Voilà! À bientôt.")}, "cp1252", "GBK", "ISO-8859-1", E::Windows1252},
        {"Windows-1252: a subtitle", srt, "cp1252", "GBK", "windows-1252", E::Windows1252},
        {"Windows-1252: 30 cues", cues, "cp1252", "GBK", "windows-1252", E::Windows1252},
        {"Big5: 學習英文", {QStringLiteral("學習英文")}, "big5", "GBK", "ISO-8859-1", E::Big5},
        {"Big5: a sentence", {traditional[0]}, "big5", "GBK", "ISO-8859-6", E::Big5},
        {"Big5: a subtitle", {QStringLiteral("1"), QStringLiteral("00:00:01,000 --> 00:00:03,000"), QStringLiteral("I love you."), QStringLiteral("我愛你。")}, "big5", "GBK", "ISO-8859-1", E::Big5},
        {"Big5: five sentences", traditional, "big5", "GBK", "Big5", E::Big5},
        {"UTF-16LE: an .lrc", {QStringLiteral("[00:01.00]Hello world"), QStringLiteral("[00:02.00]你好")}, "utf-16-le", "GBK", "UTF-16LE", E::Utf16LENoMark},
        {"UTF-16BE: an .lrc", {QStringLiteral("[00:01.00]Hello world"), QStringLiteral("[00:02.00]你好")}, "utf-16-be", "GBK", "UTF-16BE", E::Utf16BENoMark},
        {"UTF-16LE: an answer file", {QStringLiteral("/home/li/lesson1.pibo"), QStringLiteral("I am fine.@@##$$2")}, "utf-16-le", "GBK", "UTF-16LE", E::Utf16LENoMark},
        {"UTF-16LE: Chinese lines", simplified, "utf-16-le", "GBK", "UTF-16BE", E::Utf16LENoMark},
        {"UTF-8: £5", {QStringLiteral("It costs £5.")}, "utf-8", "GBK", "UTF-8", E::Utf8},
        {"UTF-8: /æ/", {QStringLiteral("The vowel /æ/ as in cat.")}, "utf-8", "GBK", "UTF-8", E::Utf8},
        {"UTF-8: © 2024", {QStringLiteral("© 2024 Pibo Study")}, "utf-8", "GBK", "UTF-8", E::Utf8},
        {"UTF-8: ½", {QStringLiteral("Add ½ cup of milk.")}, "utf-8", "GBK", "UTF-8", E::Utf8},
        {"UTF-8: /ɪ/", {QStringLiteral("The vowel /ɪ/ as in sit.")}, "utf-8", "GBK", "UTF-8", E::Utf8},
        {"UTF-8: /θ/", {QStringLiteral("/θ/ as in think")}, "utf-8", "GBK", "ISO-8859-1", E::Utf8},
        {"UTF-8: /ð/", {QStringLiteral("/ð/ as in this")}, "utf-8", "GBK", "ISO-8859-1", E::Utf8},
        {"UTF-8: ˈwɔːtə", {QStringLiteral("water /ˈwɔːtə/")}, "utf-8", "UTF-8", "UTF-8", E::Utf8},
        {"UTF-8: café", {QStringLiteral("café")}, "utf-8", "UTF-8", "UTF-8", E::Utf8},
        {"UTF-8: naïve résumé", {QStringLiteral("naïve résumé")}, "utf-8", "UTF-8", "UTF-8", E::Utf8},
        {"GBK: study学习", {QStringLiteral("study学习")}, "gbk", "UTF-8", "UTF-8", E::Ansi},
        {"GBK: 学习English", {QStringLiteral("学习English")}, "gbk", "UTF-8", "UTF-8", E::Ansi},
        {"GBK: A同学", {QStringLiteral("A同学")}, "gbk", "UTF-8", "UTF-8", E::Ansi},
        {"GBK: 学习", {QStringLiteral("学习")}, "gbk", "GBK", "UTF-8", E::Ansi},
        {"GBK: 同学", {QStringLiteral("同学")}, "gbk", "GBK", "UTF-8", E::Ansi},
        {"GBK: a sentence", {simplified[0]}, "gbk", "GBK", "KOI8-R", E::Ansi},
        {"GBK: five sentences", simplified, "gbk", "GBK", "GB18030", E::Ansi},
        {"GBK: an answer file", {QStringLiteral("/home/li/学习/lesson1.pibo"), QStringLiteral("我很好。@@##$$2")}, "gbk", "GBK", "ISO-8859-1", E::Ansi},
    };
    QTemporaryDir dir;
    std::vector<TPythonTextFile> files;
    for (const TRow& r : rows)
        files.push_back({dir.filePath(QStringLiteral("%1.txt").arg(files.size())), r.Written, r.Lines});
    QString error;
    ASSERT_TRUE(WriteTextFilesWithPython(files, &error)) << error.toStdString();
    for (size_t i = 0; i < files.size(); ++i) {
        const TRow& r = rows[i];
        SCOPED_TRACE(r.Name);
        const QByteArray bytes = FileBytes(files[i].Path);
        EXPECT_EQ(IcuBestMatch(bytes), r.Icu);
        const TTextFileEncoding read = DetectTextFileEncoding(bytes);
        EXPECT_EQ(Name(read), Name(r.Read));
        EXPECT_EQ(TextFileToString(bytes, read), WrittenText(r.Lines, r.Written));
    }
}

// The files of the round that found these faults, byte for byte: each reads
// as written, and what no code page makes text of cannot be told.
TEST(TextFileEncoding, FilesThatReadAsOtherText)
{
    using E = TTextFileEncoding;
    const struct {
        const char* File;
        E Read;
        QString Text;
    } files[] = {
        {"cp1252-english.srt", E::Windows1252,
         QStringLiteral("1\r\n00:00:01,000 --> 00:00:03,000\r\nI don’t think it’s “fine”.\r\n\r\n2\r\n"
                        "00:00:04,000 --> 00:00:06,000\r\nWe met at the café on Friday.\r\n")},
        {"editor-latin1-cafe.txt", E::Windows1252, QStringLiteral("café\r\n")},
        {"editor-gbk-cut-lead.txt", E::Ansi, QStringLiteral("abc\uFFFD\r\n")},
        {"gbk-study-adjacent.txt", E::Ansi, QStringLiteral("study学习\r\n")},
        {"lone-symbol-ae.lrc", E::Utf8, QStringLiteral("[00:01.00]The vowel /æ/ as in cat.\r\n[00:03.00]Say it again.\r\n")},
        {"sign-pound.txt", E::Utf8, QStringLiteral("£5\r\n")},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.File);
        const QByteArray bytes = FileBytes(QStringLiteral(PIBO_TEXT_FIXTURES "/") + QLatin1String(f.File));
        ASSERT_FALSE(bytes.isEmpty());
        const TTextFileEncoding read = DetectTextFileEncoding(bytes);
        EXPECT_EQ(Name(read), Name(f.Read));
        EXPECT_EQ(TextFileToString(bytes, read), f.Text);
    }
    const struct {
        const char* Name;
        QByteArray Bytes;
    } undecided[] = {
        {"a WAV header", QByteArray("RIFF\x24\x08\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xAC\0\0\x10\xB1\x02\0\x04\0\x10\0data", 40)},
        {"bytes of no code page", QByteArray("\x81\x8D\x90\x9D\xFF\x80\xFE\x7F\x81\x8F\x9D\xFF")},
        {"zeros on both sides", QByteArray("a\0\0b\0\0c\0\0d\0\0", 12)},
    };
    for (const auto& u : undecided)
        EXPECT_EQ(Name(DetectTextFileEncoding(u.Bytes)), Name(TTextFileEncoding::Undecided)) << u.Name;
}

// A GBK word run together with English letters, before, after or on both
// sides (study学习, 学习English, A同学, "test 老师test"): every such text whose
// GBK bytes are valid UTF-8 too (the rule before read most of them as
// UTF-8) reads as GBK, with and without the line end python writes.
TEST(TextFileEncoding, GbkRunTogetherWithEnglishReadsAsGbk)
{
    const QStringList words = QStringLiteral(
        "学习 同学 老师 朋友 英语 中文 今天 明天 上课 下课 作业 考试 单词 句子 听写 练习 课文 发音 时间 问题 学生 "
        "学校 家人 妈妈 爸爸 喜欢 工作 电脑 手机 音乐 电影 吃饭 睡觉 早上 晚上 中国 北京 上海 美国 英国 我们 你们 "
        "他们 什么 为什么 怎么 可以 没有 知道 觉得 看书 写字 说话 开始 结束 成绩 口语 阅读 语法 词汇 翻译 课件 字幕 "
        "文件 打开 保存 全选 停止 播放 暂停 录音 单句 自由 浏览 背诵 模仿 制作")
                                .split(u' ');
    const QStringList english = QStringLiteral("study English A B word test Lesson OK the ok x my Tom is good MP3 app").split(u' ');
    int valid = 0;
    for (const QString& word : words)
        for (const QString& e : english)
            for (const QString& text : {e + word, word + e, e + word + e, e + u' ' + word + e}) {
                const QByteArray gbk = StringToAnsi(text);
                const auto* s = reinterpret_cast<const unsigned char*>(gbk.constData());
                bool utf8 = true;
                for (qsizetype i = 0; i < gbk.size() && utf8;) {
                    const int length = Utf8SequenceLength(s, i, gbk.size());
                    utf8 = length > 0;
                    i += std::max(length, 1);
                }
                valid += utf8 ? 1 : 0;
                for (const QByteArray& bytes : {gbk, gbk + "\r\n"})
                    EXPECT_EQ(Name(DetectTextFileEncoding(bytes)), Name(TTextFileEncoding::Ansi)) << text.toStdString();
            }
    EXPECT_GE(valid, 300);
}

// A sign or a phonetic symbol on its own in an English line of UTF-8 (the
// rule before read it as GBK: "拢5", "/忙/"), wherever it stands, and in
// Windows-1252 too.
TEST(TextFileEncoding, ALoneSignOrPhoneticSymbolInEnglishReadsAsWritten)
{
    const QString signs = QStringLiteral("£©½¼¾°®±×÷§¶µ¢¥«»¿¡²³¹·æɪθðʃʒŋəʌɔʊɑɒɜːˈˌɛɐ");
    for (const QChar sign : signs) {
        for (const QString& line : {QStringLiteral("It is %1 here.").arg(sign), QStringLiteral("/%1/ as in a word.").arg(sign),
                                    QStringLiteral("%1 5 Lesson").arg(sign), QStringLiteral("Costs: %15").arg(sign)}) {
            const QByteArray utf8 = (line + QStringLiteral("\r\n")).toUtf8();
            EXPECT_EQ(Name(DetectTextFileEncoding(utf8)), Name(TTextFileEncoding::Utf8)) << line.toStdString();
            const QByteArray cp1252 = (line + QStringLiteral("\r\n")).toLatin1();
            if (sign.unicode() <= 0xFF) {
                EXPECT_EQ(Name(DetectTextFileEncoding(cp1252)), Name(TTextFileEncoding::Windows1252)) << line.toStdString();
            }
        }
    }
}

// Short GBK words, as the rule before read them, stay GBK: the Chinese
// samples of two-byte text, pairs of Chinese text's most common characters
// and each of them alone (a rarer one alone may read as a sign: 拢 as £),
// and the program's own files, which
// are read as it writes them (never Big5 or Windows-1252) and as written.
TEST(TextFileEncoding, ShortGbkWordsAndTheProgramsOwnFilesReadAsBefore)
{
    for (const TTextSample& sample : TwoByteTextSamples()) {
        const QString text = sample.Lines.join(QStringLiteral("\r\n"));
        if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4E00; })) {
            EXPECT_EQ(Name(DetectTextFileEncoding(StringToAnsi(text))), Name(TTextFileEncoding::Ansi)) << sample.Name;
        }
    }
    const QString common = QStringLiteral("的一是不了在人有我他这个们中来上大为和国地到以说时要就出会可也你对生能而子那得于着下自之年过发后作里用道行所然家种事成方多经么去法学如都同现当没动面起看定天分还进好小部其些主样理心她本前开但因只从想实日军者意无力它与长把机十民第公此已工使情明性知全三又关点正业外将两高间由问很最重并物手应战向头文体政美相见被利什二等产或新己制身果加西斯月话合回特代内信表化老给世位次度门任常先海通教儿原东声提立及比员解水名真论处走义各入几口认条平系气题活尔更别打女变四神总何电数安少报才结反受目太量再感建务做接必场件计管期市直德资命山金指克许统区保至队形社便空决治展马科司五基眼书非则听白却界达光放强即像难且权思王象完设式色路记南品住告类求据程北边死张该交规万取拉格望觉术领共确传师观清今切院让识候带导争运笑飞风步改收根干造言联持组每济车亲极林服快办议往元英士证近失转夫令准布始怎呢存未远叫台单影具罗字爱击流备兵连调深商算质团集百需价花党华城石级整府离况亚请技际约示复病息究线似官火断精满支视消越器容照须九增研写称企八功吗包片史委乎查轻易早曾除农找装广显吧阿李标谈吃图念六引历首医局突专费号尽另周较注语仅考落青随选列武红响虽推势参希古众构房半节土投某案黑维革划敌致陈律足态护七兴派孩验责营星够章音跟志底站严巴例防族供效续施留讲型料终答紧黄绝奇察母京段依批群项故按河米围江织害斗双境客纪采举杀攻父苏密低朝友诉止细愿千值仍男钱破网热助倒育属坐帝限船脸职速刻乐否刚威毛状率甚独球般普怕弹校苦创假久错承印晚兰试股拿脑预谁益阳若哪微尼继送急血惊伤素药适波夜省初喜卫源食险待述陆习置居劳财环排福纳欢雷警获模充负云停木游龙树疑层冷洲冲射略范竟句室异激汉村哈策演简卡罪判担州静退既衣您宗积余痛检差富灵协角占配征修皮挥胜降阶审沉坚善妈刘读啊超免压银买皇养伊怀执副乱抗犯追帮宣佛岁航优怪香著田铁控税左右份穿艺背阵草脚概恶块顿敢守酒岛托央户烈洋哥索胡款靠评版宝座释景顾弟登货互付伯慢欧换闻危忙核暗姐介坏讨丽良序升监临亮露永呼味野架域沙掉括舰鱼杂误湾吉减编楚肯测败屋跑梦散温困剑渐封救贵枪缺楼县尚毫移娘朋画班智亦耳恩短掌恐遗固席松秘谢鲁遇康虑幸均销钟诗藏赶剧票损忽巨炮旧端探湖录叶春乡附吸予礼港雨呀板庭妇归睛饭额含顺输摇招婚脱补谓督毒油疗旅泽材灭逐莫笔亡鲜词圣择寻厂睡博勒烟授诺伦岸奥唐卖俄炸载洛健堂旁宫喝借君禁阴园谋宋避抓荣姑孙逃牙束跳顶玉镇雪午练迫爷篇肉嘴馆遍凡础洞卷坦牛宁纸诸训私庄祖丝翻暴森塔默握戏隐熟骨访弱蒙歌店鬼软典欲萨伙遭盘爸扩盖弄雄稳忘亿刺拥徒姆杨齐赛趣曲刀床迎冰虚玩析窗醒妻透购替塞努休虎扬途侵刑绿兄迅套贸毕唯谷轮库迹尤竞街促延震弃甲伟麻川申缓潜闪售灯针哲络抵朱埃抱鼓植纯夏忍页杰筑折郑贝尊吴秀混臣雅振染盛怒舞圆搞狂措姓残秋培迷诚宽宇猛摆梅毁伸摩盟末乃悲拍丁赵硬麦蒋操耶阻订彩抽赞魔纷沿喊违妹浪汇币丰蓝殊献桌啦瓦莱援译夺汽烧距裁偏符勇触课敬哭懂墙袭召罚侠厅拜巧侧韩冒债曼融惯享戴童犹乘挂奖绍厚纵障讯涉彻刊丈爆乌役描洗玛患妙镜唱烦签仙彼弗症仿倾牌陷鸟轰咱菜闭奋庆撤泪茶疾缘播朗杜奶季丹狗尾仪偷奔珠虫驻孔宜艾桥淡翼恨繁寒伴叹旦愈潮粮缩罢聚径恰挑袋灰捕徐珍幕映裂泰隔启尖忠累炎暂估泛荒偿横拒瑞忆孤鼻闹羊呆厉衡胞零穷舍码赫婆魂灾洪腿胆津俗辩胸晓劲贫仁偶辑邦恢赖圈摸仰润堆碰艇稍迟辆废净凶署壁御奉旋冬矿抬蛋晨伏吹鸡倍糊秦盾杯租骑乏隆诊奴摄丧污渡旗甘耐凭扎抢绪粗肩梁幻菲皆碎宙叔岩荡综爬荷悉蒂返井壮薄悄扫敏碍殖详迪矛霍允幅撒剩凯颗骂赏液番箱贴漫酸郎腰舒眉忧浮辛恋餐吓挺励辞艘键伍峰尺昨黎辈贯侦滑券崇扰宪绕趋慈乔阅汗枝拖墨胁插箭腊粉泥氏彭拔骗凤慧媒佩愤扑龄驱惜豪掩兼跃尸肃帕驶堡届欣惠册储飘桑闲惨洁踪勃宾频仇磨递邪撞拟滚奏巡颜剂绩贡疯坡瞧截燃焦殿伪柳锁逼颇昏劝呈搜勤戒驾漂饮曹朵仔柔俩孟腐幼践籍牧凉牲佳娜浓芳稿竹腹跌逻垂遵脉貌柏狱猜怜惑陶兽帐饰贷昌叙躺钢沟寄扶铺邓寿惧询汤盗肥尝匆辉奈扣廷澳嘛董迁凝慰厌脏腾幽怨鞋丢埋泉涌辖躲晋紫艰魏吾慌祝邮吐狠鉴曰械咬邻赤挤弯椅陪割揭韦悟聪雾锋梯猫祥阔誉筹丛牵鸣沈阁穆屈旨袖猎臂蛇贺柱抛鼠瑟戈牢逊迈欺吨琴衰瓶恼燕仲诱狼池疼卢仗冠粒遥吕玄尘冯抚浅敦纠钻晶岂峡苍喷耗凌敲菌赔涂粹扁亏寂煤熊恭湿循暖糖赋抑秩帽哀宿踏烂袁侯抖夹昆肝擦猪炼恒慎搬纽纹玻渔磁铜齿跨押怖漠疲叛遣兹祭醉拳弥斜档稀捷肤疫肿豆削岗晃吞宏癌肚隶履涨耀扭坛拨沃绘伐堪仆郭牺歼墓雇廉契拼惩捉覆刷劫嫌瓜歇雕闷乳串娃缴唤赢莲霸桃妥瘦搭赴岳嘉舱俊址庞耕锐缝悔邀玲惟斥宅添挖呵讼氧浩羽斤酷掠妖祸侍乙妨贪挣汪尿莉悬唇翰仓轨枚盐览傅帅庙芬屏寺胖璃愚滴疏萧姿颤丑劣柯寸扔盯辱匹俱辨饿蜂哦腔郁溃谨糟葛苗肠忌溜鸿爵鹏鹰笼丘桂滋聊挡纲肌茨壳痕碗穴膀卓贤卧膜毅锦欠哩函茫昂薛皱夸豫胃舌剥傲拾窝睁携陵哼棉晴铃填饲渴吻扮逆脆喘罩卜炉柴愉绳胎蓄眠竭喂傻慕浑奸扇柜悦拦诞饱乾泡贼亭夕爹酬儒姻卵氛泄杆挨僧蜜吟猩遂狭肖甜霞驳裕顽於摘矮秒卿畜咽披辅勾盆疆赌塑畏吵囊嗯泊肺骤缠冈羞瞪吊贾漏斑涛悠鹿俘锡卑葬铭滩嫁催璇翅盒蛮矣潘歧赐鲍锅廊拆灌勉盲宰佐啥胀扯禧辽抹筒棋裤唉朴咐孕誓喉妄拘链驰栏逝窃艳臭纤玑棵趁匠盈翁愁瞬婴孝颈倘浙谅蔽畅赠妮莎尉冻跪闯葡");
    // Pairs of characters taken in a fixed stride through the list, and each
    // of the two thousand most common alone.
    for (qsizetype i = 0; i < common.size(); ++i) {
        const QString pair = QString(common[i]) + common[(i * 7 + 3) % common.size()];
        EXPECT_EQ(Name(DetectTextFileEncoding(StringToAnsi(pair))), Name(TTextFileEncoding::Ansi)) << pair.toStdString();
        const QString alone = QString(common[i]) + QStringLiteral("\r\n");
        if (i < 2000) {
            EXPECT_EQ(Name(DetectTextFileEncoding(StringToAnsi(alone))), Name(TTextFileEncoding::Ansi)) << alone.toStdString();
        }
    }
    // The program's own files: Windows-1252 and Big5 never; UTF-16 and
    // marks as written; what cannot be told as GBK.
    using E = TTextFileEncoding;
    const struct {
        const char* Name;
        QByteArray Bytes;
        E Elsewhere;
        E Own;
    } own[] = {
        {"Latin-1 café", QByteArray("caf\xE9\r\n"), E::Windows1252, E::Ansi},
        {"Big5 學習英文", QByteArray("\xBE\xC7\xB2\xDF\xAD\x5E\xA4\xE5"), E::Big5, E::Ansi},
        // 镕 (E9 46) is a character of GBK's beyond GB2312: elsewhere "éF".
        {"GBK with a GBK-only character", StringToAnsi(QStringLiteral("镕 OK\r\n")), E::Windows1252, E::Ansi},
        {"UTF-16LE", QByteArray("a\0\r\0\n\0", 6), E::Utf16LENoMark, E::Utf16LENoMark},
        {"UTF-8", QStringLiteral("第一课 café").toUtf8(), E::Utf8, E::Utf8},
    };
    for (const auto& o : own) {
        EXPECT_EQ(Name(DetectTextFileEncoding(o.Bytes)), Name(o.Elsewhere)) << o.Name;
        EXPECT_EQ(Name(DetectTextFileEncoding(o.Bytes, TTextFileOrigin::Own)), Name(o.Own)) << o.Name;
    }
}

// Windows-1252 and Big5 read and write back every byte: bytes with no
// character are held and written as they were.
TEST(TextFileEncoding, OtherCodePagesKeepEveryByte)
{
    const struct {
        const char* Name;
        QByteArray Bytes;
        bool Big5;
        QString Text;
    } rows[] = {
        {"Windows-1252", QByteArray("caf\xE9 \x92\x80\x81\x9D"), false, QStringLiteral("café ’€\uF781\uF79D")},
        {"Big5", QByteArray("\xA4\xA4\xA4\xE5 \xBE\xC7\x81\x40\xA4"), true, QStringLiteral("中文 學\uF781@\uF7A4")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        const QString text = r.Big5 ? Big5ToStringKeepingBytes(r.Bytes) : Windows1252ToStringKeepingBytes(r.Bytes);
        EXPECT_EQ(text, r.Text);
        QByteArray back;
        if (r.Big5)
            AppendBig5KeepingBytes(back, text);
        else
            AppendWindows1252KeepingBytes(back, text);
        EXPECT_EQ(back.toHex(' '), r.Bytes.toHex(' '));
    }
}
