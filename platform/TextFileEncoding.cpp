#include "TextFileEncoding.h"

#include "AnsiText.h"

#include <QtCore/QStringDecoder>

#include <iconv.h>

#include <algorithm>
#include <bitset>
#include <iterator>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// ------------------------------------------------------------ code pages

// Windows-1252 and Big5 as tables both ways, made once through iconv.
struct TCodePageTables {
    // Windows-1252: the character of each byte from 0x80; 0 where none
    // (0x81, 0x8D, 0x8F, 0x90, 0x9D).
    char16_t Cp1252Decode[128] = {};
    // The Windows-1252 byte of a character; 0 where there is none.
    std::vector<unsigned char> Cp1252Encode = std::vector<unsigned char>(65536, 0);
    // Big5: the character of lead 0x81..0xFE, trail 0x40..0xFE; 0 where
    // there is none (also where iconv gives a private-use character: the
    // areas Big5 leaves to the user).
    std::vector<char16_t> Big5Decode = std::vector<char16_t>(126 * 191, 0);
    // The Big5 code (lead << 8 | trail) of a character; 0 where none.
    std::vector<std::uint16_t> Big5Encode = std::vector<std::uint16_t>(65536, 0);

    TCodePageTables()
    {
        iconv_t cd = iconv_open("UTF-16LE", "CP1252");
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            for (int b = 0x80; b <= 0xFF; ++b) {
                const char in[1] = {static_cast<char>(b)};
                const char16_t u = Convert(cd, in, 1);
                if (u >= 0xA0) {
                    Cp1252Decode[b - 0x80] = u;
                    Cp1252Encode[u] = static_cast<unsigned char>(b);
                }
            }
            iconv_close(cd);
        }
        cd = iconv_open("UTF-16LE", "BIG5");
        if (cd == reinterpret_cast<iconv_t>(-1))
            return;
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail > 0x7E && trail < 0xA1)
                    continue;
                const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                const char16_t u = Convert(cd, in, 2);
                if (u < 0x80 || (u >= 0xD800 && u <= 0xDFFF) || (u >= 0xE000 && u <= 0xF8FF))
                    continue;
                Big5Decode[static_cast<size_t>((lead - 0x81) * 191 + (trail - 0x40))] = u;
                if (Big5Encode[u] == 0)
                    Big5Encode[u] = static_cast<std::uint16_t>((lead << 8) | trail);
            }
        iconv_close(cd);
    }

    // The one UTF-16 unit iconv makes of in; 0 when it makes none or more.
    static char16_t Convert(iconv_t cd, const char* in, size_t size)
    {
        char out[8];
        char* src = const_cast<char*>(in);
        char* dst = out;
        size_t srcLeft = size, dstLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0
            || dstLeft != sizeof out - 2)
            return 0;
        return static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
    }
};

const TCodePageTables& CodePageTables()
{
    static const TCodePageTables tables;
    return tables;
}

char16_t Big5PairToUnicode(unsigned char lead, unsigned char trail)
{
    if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE || (trail > 0x7E && trail < 0xA1))
        return 0;
    return CodePageTables().Big5Decode[static_cast<size_t>((lead - 0x81) * 191 + (trail - 0x40))];
}

QChar EscapedByte(unsigned char b)
{
    return QChar(static_cast<char16_t>(AnsiByteEscapeFirst + b));
}

// ------------------------------------------------------------ plausibility

// The thousand characters Chinese text uses most (simplified), and the
// traditional forms of the most common that differ: a reading that holds
// them is Chinese as it is written, one that holds other characters is
// more likely bytes read in the wrong code page.
const char16_t CommonHanText[] =
    u"的一是不了在人有我他这个们中来上大为和国地到以说时要就出会可也你对生能而子那得于"
    u"着下自之年过发后作里用道行所然家种事成方多经么去法学如都同现当没动面起看定天分还"
    u"进好小部其些主样理心她本前开但因只从想实日军者意无力它与长把机十民第公此已工使情"
    u"明性知全三又关点正业外将两高间由问很最重并物手应战向头文体政美相见被利什二等产或"
    u"新己制身果加西斯月话合回特代内信表化老给世位次度门任常先海通教儿原东声提立及比员"
    u"解水名真论处走义各入几口认条平系气题活尔更别打女变四神总何电数安少报才结反受目太"
    u"量再感建务做接必场件计管期市直德资命山金指克许统区保至队形社便空决治展马科司五基"
    u"眼书非则听白却界达光放强即像难且权思王象完设式色路记南品住告类求据程北边死张该交"
    u"规万取拉格望觉术领共确传师观清今切院让识候带导争运笑飞风步改收根干造言联持组每济"
    u"车亲极林服快办议往元英士证近失转夫令准布始怎呢存未远叫台单影具罗字爱击流备兵连调"
    u"深商算质团集百需价花党华城石级整府离况亚请技际约示复病息究线似官火断精满支视消越"
    u"器容照须九增研写称企八功吗包片史委乎查轻易早曾除农找装广显吧阿李标谈吃图念六引历"
    u"首医局突专费号尽另周较注语仅考落青随选列武红响虽推势参希古众构房半节土投某案黑维"
    u"革划敌致陈律足态护七兴派孩验责营星够章音跟志底站严巴例防族供效续施留讲型料终答紧"
    u"黄绝奇察母京段依批群项故按河米围江织害斗双境客纪采举杀攻父苏密低朝友诉止细愿千值"
    u"仍男钱破网热助倒育属坐帝限船脸职速刻乐否刚威毛状率甚独球般普怕弹校苦创假久错承印"
    u"晚兰试股拿脑预谁益阳若哪微尼继送急血惊伤素药适波夜省初喜卫源食险待述陆习置居劳财"
    u"环排福纳欢雷警获模充负云停木游龙树疑层冷洲冲射略范竟句室异激汉村哈策演简卡罪判担"
    u"州静退既衣您宗积余痛检差富灵协角占配征修皮挥胜降阶审沉坚善妈刘读啊超免压银买皇养"
    u"伊怀执副乱抗犯追帮宣佛岁航优怪香著田铁控税左右份穿艺背阵草脚概恶块顿敢守酒岛托央"
    u"户烈洋哥索胡款靠评版宝座释景顾弟登货互付伯慢欧换闻危忙核暗姐介坏讨丽良序升监临亮"
    u"露永呼味野架域沙掉括舰鱼杂误湾吉减编楚肯测败屋跑梦散温困剑渐封救贵枪缺楼县尚毫移"
    u"娘朋画班智亦耳恩短掌恐遗固席松秘谢鲁遇康虑幸均销钟诗藏赶剧票损忽巨炮旧端探湖录叶"
    u"春乡附吸予礼港雨呀板庭妇归睛饭额含顺输摇招婚脱补谓督毒油疗旅泽材灭逐莫笔亡鲜词圣"
    u"择寻厂睡博勒烟授诺伦岸奥唐卖俄炸载洛健堂旁宫喝借君禁阴园谋宋避抓荣姑孙逃牙束跳顶"
    u"這個們來為國說時會對過發後裡動當沒現點業將兩間問無與長開關學習經麼樣還進應頭體見"
    u"從實軍機電話產種義書聽寫讀語認識門東車馬親愛歡請謝幾師員總參報數變結統決題給讓記"
    u"處務條龍區達運農買賣錢樂萬飛風雲氣華號線練課試驗聲戰爭辦議選隊擊樹葉媽爺歲歷張衛"
    u"準備費節該錯難覺邊臉眾傳隨際顯嗎資質類術調導論據標誌較藝屬職權團圖場帶廣聯專確陽"
    u"陰極設計視階層臺灣韓漢劉陳楊趙黃鄭羅蘇許呂蔣銀鐵銷錄醫雙雞雖顧願響須順頁額飯館餘"
    u"鬥鬧髮麗麥黨齊齒龜於內兒爾並則卻強態轉島";

// The next thousand: a character among them is no sign read as GBK.
const char16_t LessCommonHanText[] =
    u"玉镇雪午练迫爷篇肉嘴馆遍凡础洞卷坦牛宁纸诸训私庄祖丝翻暴森塔默握戏隐熟骨访弱蒙歌"
    u"店鬼软典欲萨伙遭盘爸扩盖弄雄稳忘亿刺拥徒姆杨齐赛趣曲刀床迎冰虚玩析窗醒妻透购替塞"
    u"努休虎扬途侵刑绿兄迅套贸毕唯谷轮库迹尤竞街促延震弃甲伟麻川申缓潜闪售灯针哲络抵朱"
    u"埃抱鼓植纯夏忍页杰筑折郑贝尊吴秀混臣雅振染盛怒舞圆搞狂措姓残秋培迷诚宽宇猛摆梅毁"
    u"伸摩盟末乃悲拍丁赵硬麦蒋操耶阻订彩抽赞魔纷沿喊违妹浪汇币丰蓝殊献桌啦瓦莱援译夺汽"
    u"烧距裁偏符勇触课敬哭懂墙袭召罚侠厅拜巧侧韩冒债曼融惯享戴童犹乘挂奖绍厚纵障讯涉彻"
    u"刊丈爆乌役描洗玛患妙镜唱烦签仙彼弗症仿倾牌陷鸟轰咱菜闭奋庆撤泪茶疾缘播朗杜奶季丹"
    u"狗尾仪偷奔珠虫驻孔宜艾桥淡翼恨繁寒伴叹旦愈潮粮缩罢聚径恰挑袋灰捕徐珍幕映裂泰隔启"
    u"尖忠累炎暂估泛荒偿横拒瑞忆孤鼻闹羊呆厉衡胞零穷舍码赫婆魂灾洪腿胆津俗辩胸晓劲贫仁"
    u"偶辑邦恢赖圈摸仰润堆碰艇稍迟辆废净凶署壁御奉旋冬矿抬蛋晨伏吹鸡倍糊秦盾杯租骑乏隆"
    u"诊奴摄丧污渡旗甘耐凭扎抢绪粗肩梁幻菲皆碎宙叔岩荡综爬荷悉蒂返井壮薄悄扫敏碍殖详迪"
    u"矛霍允幅撒剩凯颗骂赏液番箱贴漫酸郎腰舒眉忧浮辛恋餐吓挺励辞艘键伍峰尺昨黎辈贯侦滑"
    u"券崇扰宪绕趋慈乔阅汗枝拖墨胁插箭腊粉泥氏彭拔骗凤慧媒佩愤扑龄驱惜豪掩兼跃尸肃帕驶"
    u"堡届欣惠册储飘桑闲惨洁踪勃宾频仇磨递邪撞拟滚奏巡颜剂绩贡疯坡瞧截燃焦殿伪柳锁逼颇"
    u"昏劝呈搜勤戒驾漂饮曹朵仔柔俩孟腐幼践籍牧凉牲佳娜浓芳稿竹腹跌逻垂遵脉貌柏狱猜怜惑"
    u"陶兽帐饰贷昌叙躺钢沟寄扶铺邓寿惧询汤盗肥尝匆辉奈扣廷澳嘛董迁凝慰厌脏腾幽怨鞋丢埋"
    u"泉涌辖躲晋紫艰魏吾慌祝邮吐狠鉴曰械咬邻赤挤弯椅陪割揭韦悟聪雾锋梯猫祥阔誉筹丛牵鸣"
    u"沈阁穆屈旨袖猎臂蛇贺柱抛鼠瑟戈牢逊迈欺吨琴衰瓶恼燕仲诱狼池疼卢仗冠粒遥吕玄尘冯抚"
    u"浅敦纠钻晶岂峡苍喷耗凌敲菌赔涂粹扁亏寂煤熊恭湿循暖糖赋抑秩帽哀宿踏烂袁侯抖夹昆肝"
    u"擦猪炼恒慎搬纽纹玻渔磁铜齿跨押怖漠疲叛遣兹祭醉拳弥斜档稀捷肤疫肿豆削岗晃吞宏癌肚"
    u"隶履涨耀扭坛拨沃绘伐堪仆郭牺歼墓雇廉契拼惩捉覆刷劫嫌瓜歇雕闷乳串娃缴唤赢莲霸桃妥"
    u"瘦搭赴岳嘉舱俊址庞耕锐缝悔邀玲惟斥宅添挖呵讼氧浩羽斤酷掠妖祸侍乙妨贪挣汪尿莉悬唇"
    u"翰仓轨枚盐览傅帅庙芬屏寺胖璃愚滴疏萧姿颤丑劣柯寸扔盯辱匹俱辨饿蜂哦腔郁溃谨糟葛苗"
    u"肠忌溜鸿爵鹏鹰笼丘桂滋聊挡纲肌茨壳痕碗穴膀卓贤卧膜毅锦欠哩函茫昂薛皱夸豫胃舌剥傲"
    u"拾窝睁携陵哼棉晴铃填饲渴吻扮逆脆喘罩卜炉柴愉绳胎蓄眠竭喂傻慕浑奸扇柜悦拦诞饱乾泡";

const std::bitset<65536>& KnownHan()
{
    static const std::bitset<65536> set = [] {
        std::bitset<65536> s;
        for (const char16_t* text : {CommonHanText, LessCommonHanText})
            for (const char16_t* p = text; *p; ++p)
                s.set(*p);
        return s;
    }();
    return set;
}

const std::bitset<65536>& CommonHan()
{
    static const std::bitset<65536> set = [] {
        std::bitset<65536> s;
        for (const char16_t* p = CommonHanText; *p; ++p)
            s.set(*p);
        return s;
    }();
    return set;
}

bool IsAsciiLetter(unsigned char b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// What English and the other languages written in Latin letters hold
// besides ASCII, with the symbols of phonetic transcriptions: Latin-1's
// signs and letters, Latin Extended-A's letters (but its rare ĳ ĸ ŀ ŉ ſ),
// pinyin's tone letters, the phonetic alphabet's symbols for English and
// its stress and length marks (ˈ ˌ ː), Greek letters (θ), and the accents
// that combine with a letter before them. The other phonetic symbols and
// modifier letters (ʲ, ʡ) are what GBK's common characters read as.
bool IsLatinLike(char32_t c, bool afterLetter)
{
    if (c >= 0xA0 && c <= 0xFF)
        return true;
    if (c >= 0x100 && c <= 0x17F)
        return c != 0x132 && c != 0x133 && c != 0x138 && c != 0x13F && c != 0x140 && c != 0x149 && c != 0x17F;
    if ((c >= 0x1CD && c <= 0x1DC) || (c >= 0x218 && c <= 0x21B))
        return true;
    if (c >= 0x250 && c <= 0x2FF) {
        static constexpr char16_t English[] = {0x250, 0x251, 0x252, 0x254, 0x259, 0x25A, 0x25B, 0x25C, 0x25D,
                                               0x261, 0x26A, 0x26B, 0x279, 0x27E, 0x283, 0x28A, 0x28B, 0x28C,
                                               0x292, 0x294, 0x2A4, 0x2A7, 0x2C8, 0x2CC, 0x2D0, 0x2D1};
        return std::find(std::begin(English), std::end(English), c) != std::end(English);
    }
    if (c >= 0x300 && c <= 0x331)
        return afterLetter;
    return (c >= 0x391 && c <= 0x3A9) || (c >= 0x3B1 && c <= 0x3C9);
}

// A reading of bytes in one code page: how plausible its characters are as
// text (the sum of each character's weight), how many of its bytes are no
// character, how many characters beyond ASCII it holds and how many of
// them are common Chinese characters.
struct TReading {
    int Score = 0;
    int Junk = 0;
    int Characters = 0;
    int Common = 0;
};

// GBK. Clean when every character beyond ASCII is one of GB2312's (its
// Chinese characters, punctuation, full-width forms, Greek, Cyrillic,
// pinyin and box drawing; not its kana). Code page 936's euro byte weighs
// nothing either way (Windows-1252 has the euro there too).
TReading ReadAsGbk(const unsigned char* s, qsizetype n, bool& clean)
{
    TReading r;
    clean = true;
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        ++r.Characters;
        if (b == 0x80) {
            clean = false;
            ++i;
            continue;
        }
        const unsigned char t = i + 1 < n ? s[i + 1] : 0;
        const char16_t u = b <= 0xFE ? GbkPairToUnicode(b, t) : 0;
        if (u != 0) {
            const bool common = CommonHan().test(u);
            r.Common += common ? 1 : 0;
            if (t >= 0xA1 && b >= 0xB0 && b <= 0xF7) {
                r.Score += common ? 3 : b <= 0xD7 ? 1 : 0;
            } else if (t >= 0xA1 && (b == 0xA1 || b == 0xA3)) {
                r.Score += 1;
            } else if (t >= 0xA1 && (b == 0xA2 || (b >= 0xA6 && b <= 0xA9))) {
                // Numbers, Greek, Cyrillic, pinyin, box drawing: neutral.
            } else if (t >= 0xA1 && (b == 0xA4 || b == 0xA5)) {
                r.Score -= 1;
                clean = false;
            } else if (t >= 0xA1 && ((b >= 0xAA && b <= 0xAF) || b >= 0xF8)) {
                r.Score -= 3;
                clean = false;
            } else {
                r.Score += common ? 1 : -1;
                clean = false;
            }
            i += 2;
            continue;
        }
        clean = false;
        if (b <= 0xFE && i + 3 < n && t >= 0x30 && t <= 0x39 && s[i + 2] >= 0x81 && s[i + 2] <= 0xFE
            && s[i + 3] >= 0x30 && s[i + 3] <= 0x39) {
            // GB18030's four-byte form: no other code page makes such runs.
            i += 4;
            continue;
        }
        r.Score -= 4;
        ++r.Junk;
        ++i;
    }
    return r;
}

// Big5: its frequent characters (0xA440-0xC67E) and its others, its
// punctuation; what it leaves to the user or has no character for weighs
// against it.
TReading ReadAsBig5(const unsigned char* s, qsizetype n)
{
    TReading r;
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        ++r.Characters;
        const char16_t u = i + 1 < n ? Big5PairToUnicode(b, s[i + 1]) : 0;
        if (u == 0) {
            r.Score -= 4;
            ++r.Junk;
            ++i;
            continue;
        }
        const int code = (b << 8) | s[i + 1];
        const bool common = CommonHan().test(u);
        r.Common += common ? 1 : 0;
        if (code >= 0xA440 && code <= 0xC67E)
            r.Score += common ? 3 : 1;
        else if (code >= 0xC940 && code <= 0xF9D5)
            r.Score += common ? 3 : 0;
        else if (b == 0xA1)
            r.Score += 1;
        else if (b > 0xA3)
            r.Score -= 1;
        i += 2;
    }
    return r;
}

bool IsCp1252Letter(unsigned char b)
{
    return (b >= 0xC0 && b != 0xD7 && b != 0xF7) || b == 0x83 || b == 0x8A || b == 0x8C || b == 0x8E || b == 0x9A
           || b == 0x9C || b == 0x9E || b == 0x9F;
}

// Quotes, dashes, the ellipsis and the bullet.
bool IsCp1252Punctuation(unsigned char b)
{
    return b == 0x82 || b == 0x84 || b == 0x85 || b == 0x8B || b == 0x9B || (b >= 0x91 && b <= 0x97);
}

// Windows-1252: English and the languages of western Europe have a letter
// beyond ASCII inside a word (café, naïve), a quote or a dash between
// words (don’t, “fine”), a sign on its own (£5); runs of such characters
// side by side are rare (they are what Chinese bytes read as).
TReading ReadAsWindows1252(const unsigned char* s, qsizetype n)
{
    const TCodePageTables& tables = CodePageTables();
    TReading r;
    for (qsizetype i = 0; i < n;) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        bool punctuationOnly = true;
        while (i < n && s[i] >= 0x80) {
            punctuationOnly = punctuationOnly && IsCp1252Punctuation(s[i]);
            ++i;
        }
        const bool touchesLetter = (start > 0 && IsAsciiLetter(s[start - 1])) || (i < n && IsAsciiLetter(s[i]));
        for (qsizetype k = start; k < i; ++k) {
            ++r.Characters;
            const unsigned char b = s[k];
            if (tables.Cp1252Decode[b - 0x80] == 0) {
                r.Score -= 4;
                ++r.Junk;
            } else if (i - start > 1) {
                r.Score += punctuationOnly ? 1 : -1;
            } else if (IsCp1252Letter(b)) {
                r.Score += touchesLetter ? 3 : 1;
            } else {
                r.Score += IsCp1252Punctuation(b) ? 2 : 1;
            }
        }
    }
    return r;
}

// UTF-16 without a mark (the bytes hold a zero, which no text in the other
// encodings does): the order of the units' bytes whose reading holds more
// of what text is made of (ASCII, Latin, Chinese and its punctuation; not
// the other order's private-use, Hangul or rare characters), when that
// reading is text: no zero unit, no control but tab and line ends, no half
// of a pair on its own, and three quarters of it such characters.
std::optional<TTextFileEncoding> Utf16WithoutMark(const unsigned char* s, qsizetype n)
{
    const qsizetype units = n / 2;
    qsizetype plausible[2] = {0, 0};
    qsizetype bad[2] = {0, 0};
    for (int order = 0; order < 2; ++order) {
        const bool little = order == 0;
        const auto unit = [s, little](qsizetype k) {
            return little ? static_cast<char16_t>(s[2 * k] | (s[2 * k + 1] << 8))
                          : static_cast<char16_t>((s[2 * k] << 8) | s[2 * k + 1]);
        };
        for (qsizetype k = 0; k < units; ++k) {
            const char16_t u = unit(k);
            if (QChar::isHighSurrogate(u) && k + 1 < units && QChar::isLowSurrogate(unit(k + 1))) {
                ++plausible[order];
                ++k;
                continue;
            }
            if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f') || QChar::isSurrogate(u) || u >= 0xFFFE)
                ++bad[order];
            else if (u < 0x250 || (u >= 0x2000 && u <= 0x206F) || (u >= 0x3000 && u <= 0x303F)
                     || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF))
                ++plausible[order];
        }
    }
    const int order = plausible[1] > plausible[0] ? 1 : 0;
    if (units == 0 || bad[order] * 32 > units || plausible[order] * 4 < units * 3)
        return std::nullopt;
    return order == 0 ? TTextFileEncoding::Utf16LENoMark : TTextFileEncoding::Utf16BENoMark;
}

// Valid UTF-8 of two-byte characters only (three bytes or more say UTF-8
// outright) may be GBK as well: GBK writes a Chinese character as two bytes
// too, and a short GBK word is often valid UTF-8 (学习, D1 A7 CF B0, reads
// as "ѧϰ"), while English with phonetic symbols or accented letters is
// UTF-8 of two-byte characters ("café", C3 A9, would read as "caf茅"). Each
// run of two-byte characters side by side counts:
// - for UTF-8 when GBK would read one of them as a character outside
//   GB2312, which no common Chinese text holds (its second byte is 0x80 to
//   0xA0: ˈ CB 88, ː CB 90, ɔ C9 94, ŋ C5 8B, à C3 A0);
// - for GBK when UTF-8 would read one of them as no character of the
//   languages written in Latin letters (IsLatinLike): 学 reads as the Old
//   Slavonic "ѧ", 同 as a medieval accent, wherever they stand (study学习,
//   A同学);
// - otherwise for UTF-8 when an ASCII letter touches the run (an accent
//   inside an English word: café, naïve, ¿Qué, /ðɪs/) or, in a file with
//   English words, the run is a single sign or phonetic symbol on its own
//   (Latin-1's, the phonetic alphabet's or Greek: £5, © 2024, /æ/, /θ/; in
//   a file without English words, a Latin-1 sign that GBK reads as none of
//   the two thousand characters Chinese text uses most: £5 alone), for GBK
//   when it is two characters or more standing apart (a Chinese word); any
//   other single character counts for neither (学 alone).
// A character cut off at the very end (a file cut short) does not make the
// bytes other than UTF-8.
// The bytes are UTF-8 when the runs for it outnumber those for GBK; a tie
// is GBK, as the program's own files are. False when the bytes are no
// UTF-8.
bool ReadAsUtf8(const unsigned char* s, qsizetype n, bool& utf8)
{
    const bool english = std::any_of(s, s + n, [](unsigned char b) { return IsAsciiLetter(b); });
    bool longSequence = false;
    int score = 0;
    for (qsizetype i = 0; i < n;) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const qsizetype runStart = i;
        int characters = 0;
        bool outsideGb2312 = false;
        bool latin = true;
        char32_t first = 0;
        char16_t firstInGbk = 0;
        bool afterLetter = runStart > 0 && IsAsciiLetter(s[runStart - 1]);
        while (i < n && s[i] >= 0x80) {
            const int length = Utf8SequenceLength(s, i, n);
            if (length < 0 && i - length == n && n - i < 4 && (s[i] >= 0xC2 && s[i] <= 0xF4)) {
                i = n;
                break;
            }
            if (length < 0)
                return false;
            if (length >= 3) {
                longSequence = true;
            } else {
                outsideGb2312 = outsideGb2312 || s[i + 1] <= 0xA0;
                const char32_t c = ((s[i] & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
                const bool like = IsLatinLike(c, afterLetter);
                latin = latin && like;
                afterLetter = like && !(c >= 0x300 && c <= 0x331);
                if (characters == 0) {
                    first = c;
                    firstInGbk = GbkPairToUnicode(s[i], s[i + 1]);
                }
            }
            ++characters;
            i += length;
        }
        const bool touchesLetter = (runStart > 0 && IsAsciiLetter(s[runStart - 1])) || (i < n && IsAsciiLetter(s[i]));
        const bool sign = characters == 1
                          && (english ? first <= 0xFF || first >= 0x250
                                      : first <= 0xBF && !KnownHan().test(firstInGbk));
        if (characters == 0)
            continue;
        if (outsideGb2312)
            ++score;
        else if (!latin)
            --score;
        else if (touchesLetter || sign)
            ++score;
        else if (characters > 1)
            --score;
    }
    utf8 = longSequence || score > 0;
    return true;
}

}  // namespace

TTextFileEncoding DetectTextFileEncoding(QByteArrayView bytes, TTextFileOrigin origin)
{
    for (TTextFileEncoding marked :
         {TTextFileEncoding::Utf8WithMark, TTextFileEncoding::Utf16LE, TTextFileEncoding::Utf16BE})
        if (bytes.startsWith(TextFileMark(marked)))
            return marked;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    // No text in the other encodings holds a zero byte.
    if (std::find(s, s + n, 0) != s + n) {
        const std::optional<TTextFileEncoding> utf16 = Utf16WithoutMark(s, n);
        return utf16 ? *utf16 : TTextFileEncoding::Undecided;
    }
    bool utf8 = false;
    if (ReadAsUtf8(s, n, utf8))
        return utf8 ? TTextFileEncoding::Utf8 : TTextFileEncoding::Ansi;
    if (origin == TTextFileOrigin::Own)
        return TTextFileEncoding::Ansi;
    bool clean = false;
    const TReading gbk = ReadAsGbk(s, n, clean);
    // The most plausible reading; a tie goes to GBK, then Big5. GBK that
    // reads as GB2312's characters gives way to Big5 alone, and only to a
    // reading of whole characters with three common ones more: a short
    // GBK word or two read as Big5 may hit one or two by chance.
    TTextFileEncoding best = TTextFileEncoding::Ansi;
    TReading reading = gbk;
    const TReading big5 = ReadAsBig5(s, n);
    if (big5.Score > reading.Score && (!clean || (big5.Junk == 0 && big5.Common >= gbk.Common + 3))) {
        best = TTextFileEncoding::Big5;
        reading = big5;
    }
    if (!clean) {
        const TReading cp1252 = ReadAsWindows1252(s, n);
        if (cp1252.Score > reading.Score) {
            best = TTextFileEncoding::Windows1252;
            reading = cp1252;
        }
    }
    // Bytes that even the best reading makes no text of.
    if (reading.Junk >= 4 && reading.Junk * 4 > reading.Characters)
        return TTextFileEncoding::Undecided;
    return best;
}

QByteArrayView TextFileMark(TTextFileEncoding encoding)
{
    switch (encoding) {
    case TTextFileEncoding::Utf8WithMark: return "\xEF\xBB\xBF";
    case TTextFileEncoding::Utf16LE: return "\xFF\xFE";
    case TTextFileEncoding::Utf16BE: return "\xFE\xFF";
    default: break;
    }
    return {};
}

const char* TextFileEncodingName(TTextFileEncoding encoding)
{
    switch (encoding) {
    case TTextFileEncoding::Ansi: return "GBK";
    case TTextFileEncoding::Utf8: return "UTF-8";
    case TTextFileEncoding::Utf8WithMark: return "UTF-8 with a mark";
    case TTextFileEncoding::Utf16LE: return "UTF-16LE with a mark";
    case TTextFileEncoding::Utf16BE: return "UTF-16BE with a mark";
    case TTextFileEncoding::Utf16LENoMark: return "UTF-16LE";
    case TTextFileEncoding::Utf16BENoMark: return "UTF-16BE";
    case TTextFileEncoding::Windows1252: return "Windows-1252";
    case TTextFileEncoding::Big5: return "Big5";
    case TTextFileEncoding::Undecided: break;
    }
    return "undecided";
}

namespace {
// A half of a UTF-16 pair without its other half is no character: it reads as
// U+FFFD, as damaged UTF-8 does (Qt's UTF-16 decoder keeps it, and it could
// be written in no other encoding).
QString WithoutLoneSurrogates(QString text)
{
    char16_t* p = reinterpret_cast<char16_t*>(text.data());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (!QChar::isSurrogate(p[i]))
            continue;
        if (QChar::isHighSurrogate(p[i]) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]))
            ++i;
        else
            p[i] = QChar::ReplacementCharacter;
    }
    return text;
}
}  // namespace

QString TextFileToString(QByteArrayView bytes, TTextFileEncoding encoding)
{
    const QByteArrayView text = bytes.sliced(std::min(bytes.size(), TextFileMark(encoding).size()));
    // A U+FEFF after the mark is a character of the text (a second mark too);
    // a character cut off at the end reads as U+FFFD.
    // Converted while the decoder lives: what decode() hands back refers to it.
    const auto decode = [text](QStringConverter::Encoding as) -> QString {
        QStringDecoder decoder(as, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
        return decoder.decode(text);
    };
    switch (encoding) {
    case TTextFileEncoding::Utf8:
    case TTextFileEncoding::Utf8WithMark: return decode(QStringConverter::Utf8);
    case TTextFileEncoding::Utf16LE:
    case TTextFileEncoding::Utf16LENoMark: return WithoutLoneSurrogates(decode(QStringConverter::Utf16LE));
    case TTextFileEncoding::Utf16BE:
    case TTextFileEncoding::Utf16BENoMark: return WithoutLoneSurrogates(decode(QStringConverter::Utf16BE));
    case TTextFileEncoding::Windows1252:
    case TTextFileEncoding::Big5: {
        QString out = encoding == TTextFileEncoding::Big5 ? Big5ToStringKeepingBytes(text)
                                                          : Windows1252ToStringKeepingBytes(text);
        for (QChar& c : out)
            if (IsAnsiByteEscape(c.unicode()))
                c = QChar::ReplacementCharacter;
        return out;
    }
    case TTextFileEncoding::Ansi:
    case TTextFileEncoding::Undecided: break;
    }
    return AnsiToString(text.toByteArray());
}

bool TextFileReadsBackAs(QByteArrayView bytes, TTextFileEncoding encoding, TTextFileOrigin origin)
{
    if (DetectTextFileEncoding(bytes, origin) == encoding)
        return true;
    // Plain ASCII reads as the same text in GBK and in the other encodings
    // without zeros.
    return (encoding == TTextFileEncoding::Utf8 || encoding == TTextFileEncoding::Windows1252
            || encoding == TTextFileEncoding::Big5)
           && std::all_of(bytes.begin(), bytes.end(), [](char b) { return b != 0 && static_cast<unsigned char>(b) < 0x80; });
}

QString Windows1252ToStringKeepingBytes(QByteArrayView bytes)
{
    const TCodePageTables& tables = CodePageTables();
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        const char16_t u = b < 0x80 ? b : tables.Cp1252Decode[b - 0x80];
        *d++ = u != 0 || b == 0 ? QChar(u) : EscapedByte(b);
    }
    return out;
}

void AppendWindows1252KeepingBytes(QByteArray& target, QStringView text)
{
    const TCodePageTables& tables = CodePageTables();
    target.reserve(target.size() + text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            target.append(static_cast<char>(u));
        else if (IsAnsiByteEscape(u))
            target.append(static_cast<char>(u - AnsiByteEscapeFirst));
        else
            target.append(tables.Cp1252Encode[u] != 0 ? static_cast<char>(tables.Cp1252Encode[u]) : '?');
    }
}

QString Big5ToStringKeepingBytes(QByteArrayView bytes)
{
    const TCodePageTables& tables = CodePageTables();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    QString out(n, Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            *d++ = QChar(b);
            ++i;
            continue;
        }
        // Only the code the encoder writes for u gives u back.
        const char16_t u = i + 1 < n ? Big5PairToUnicode(b, p[i + 1]) : 0;
        if (u != 0 && !IsAnsiByteEscape(u) && tables.Big5Encode[u] == ((b << 8) | p[i + 1])) {
            *d++ = QChar(u);
            i += 2;
            continue;
        }
        *d++ = EscapedByte(b);
        ++i;
    }
    out.resize(d - out.data());
    return out;
}

void AppendBig5KeepingBytes(QByteArray& target, QStringView text)
{
    const TCodePageTables& tables = CodePageTables();
    target.reserve(target.size() + text.size() * 2);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            target.append(static_cast<char>(u));
        } else if (IsAnsiByteEscape(u)) {
            target.append(static_cast<char>(u - AnsiByteEscapeFirst));
        } else if (const std::uint16_t code = tables.Big5Encode[u]; code != 0) {
            target.append(static_cast<char>(code >> 8));
            target.append(static_cast<char>(code & 0xFF));
        } else {
            target.append('?');
        }
    }
}
