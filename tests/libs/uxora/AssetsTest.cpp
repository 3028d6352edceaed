// Every asset the program names exists under the asset root and loads: skin bitmaps, icons,
// sounds, and every language key in every language, with the format conversions its callers
// pass.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "libs/uxora/Language.h"
#include "libs/uxora/Sound.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/PathResolver.h"
#include "platform/window/GdiObjects.h"
#include "platform/window/QtConvert.h"
#include "support/QtTestEnvironment.h"

namespace {

// One bitmap and what is checked beyond loading it. A size of zero skips that check, so most rows
// just require that the file exists and can be read.
struct BitmapAsset {
    const char* name;
    int width;   // 0: any
    int height;  // 0: any
    bool keyCorners;  // window shapes are cut along key pixels in its corners
};

// Only bitmaps listed here are checked, so a name newly used by the program needs its own row.
// Names are relative to the asset root and keep their backslashes; ResolvePath turns them into
// real paths. The three main_title images must each be 25 + 26 + 41 = 92 pixels wide, while their
// height is free. Just the two window skins at the top ask for key-coloured corners.
const BitmapAsset kBitmaps[] = {
    {"skin\\kwo\\black\\msgbox_bk.bmp", 0, 0, true},
    {"skin\\kwo\\black\\main.bmp", 0, 0, true},
    {"skin\\kwo\\black\\main_title1.bmp", 25 + 26 + 41, 0, false},
    {"skin\\kwo\\black\\main_title2.bmp", 25 + 26 + 41, 0, false},
    {"skin\\kwo\\black\\main_title3.bmp", 25 + 26 + 41, 0, false},
    {"skin\\kwo\\black\\close_title1.bmp", 0, 0, false},
    {"skin\\kwo\\black\\close_title2.bmp", 0, 0, false},
    {"skin\\kwo\\black\\close_title3.bmp", 0, 0, false},
    {"skin\\kwo\\black\\setting.bmp", 0, 0, false},
    {"skin\\kwo\\black\\button2_1.bmp", 0, 0, false},
    {"skin\\kwo\\black\\button2_2.bmp", 0, 0, false},
    {"skin\\kwo\\handup.bmp", 0, 0, false},
    {"skin\\kwo\\main_bottom_call.bmp", 0, 0, false},
    {"skin\\kwo\\tab_btn_meeting.bmp", 0, 0, false},
    {"skin\\kwo\\tab_btn_class.bmp", 0, 0, false},
    {"skin\\kwo\\tab_btn_video.bmp", 0, 0, false},
    {"skin\\kwo\\tab_btn_audio.bmp", 0, 0, false},
    {"skin\\kwo\\main_bottom_vwl_setting.bmp", 0, 0, false},
    {"skin\\kwo\\main_bottom_play.bmp", 0, 0, false},
    {"skin\\kwo\\main_bottom_view_picture.bmp", 0, 0, false},
    {"skin\\kwo\\main_bottom_log.bmp", 0, 0, false},
    {"skin\\kwo\\main_bottom_net_test.bmp", 0, 0, false},
    {"skin\\kwo\\main_bottom_setting.bmp", 0, 0, false},
    {"skin\\kwo\\main_bottom_exit.bmp", 0, 0, false},
    {"skin\\kwo\\broadcast.bmp", 0, 0, false},
    {"skin\\kwo\\setting_screen.bmp", 0, 0, false},
    {"skin\\kwo\\main_bottom_login.bmp", 0, 0, false},
    {"skin\\kwo\\tab_btn_sel.bmp", 0, 0, false},
    {"skin\\kwo\\tab_btn_user.bmp", 0, 0, false},
    {"skin\\kwo\\tab_btn_device.bmp", 0, 0, false},
    {"skin\\kwo\\tab_btn_recent.bmp", 0, 0, false},
    {"skin\\kwo\\tab_btn_call_session.bmp", 0, 0, false},
    {"skin\\kwo\\setting_network.bmp", 0, 0, false},
    {"skin\\kwo\\setting_video.bmp", 0, 0, false},
    {"skin\\kwo\\setting_audio.bmp", 0, 0, false},
    {"skin\\kwo\\setting_systeminfo.bmp", 0, 0, false},
    {"skin\\logo.bmp", 0, 0, false},
    {"skin\\back.bmp", 0, 0, false},
    {"skin\\res\\bitmap151.bmp", 368, 16, false},
    {"skin\\res\\icon128.bmp", 0, 0, false},
};

TEST(Assets, EverySkinBitmapExistsAndLoads) {
    for (const BitmapAsset& a : kBitmaps) {
        // A new object for each row, so a bitmap that failed to load could not pass on the pixels
        // of the one before.
        CBitmap bmp;
        // An assertion, because the size and pixel checks below mean nothing without a loaded
        // image. It ends the test at the first bad file, and the message gives both the name and
        // the place where it was looked for.
        ASSERT_TRUE(bmp.LoadFromAsset(a.name)) << a.name << " at " << ResolvePath(a.name);
        if (a.width) {
            // A size mismatch is recorded and the loop goes on, so one run reports every wrong
            // size among the files that load.
            EXPECT_EQ(bmp.Width(), a.width) << a.name;
        }
        if (a.height) {
            EXPECT_EQ(bmp.Height(), a.height) << a.name;
        }
        if (a.keyCorners) {
            // The corner pixels are cut, the middle of the title band is not.
            EXPECT_EQ(bmp.GetPixel(0, 0), SKIN_COLOR_KEY) << a.name;
            // Coordinates start at zero, so the last column is Width() - 1. With the first pixel
            // and the bottom-left one this covers three corners.
            EXPECT_EQ(bmp.GetPixel(bmp.Width() - 1, 0), SKIN_COLOR_KEY) << a.name;
            EXPECT_EQ(bmp.GetPixel(0, bmp.Height() - 1), SKIN_COLOR_KEY) << a.name;
            // This guards against an image that is key-coloured all over, which would pass the
            // corner checks and then be cut away entirely. The sample is taken halfway across, ten
            // rows below the top edge.
            EXPECT_NE(bmp.GetPixel(bmp.Width() / 2, 10), SKIN_COLOR_KEY) << a.name;
        }
    }
}

TEST(Assets, SkinsAreLargeEnoughForTheirFrames) {
    // Frames copy corners and edge tiles of these sizes out of the skins.
    struct Frame {
        const char* name;
        // Sizes in pixels. The value for top serves as a width too: the width check counts it
        // twice, so it stands for the side of a square corner as well as the height of the top
        // band.
        int top, bottom, topRight, left, right;
    };
    // These sizes have to follow the frame code: when a frame copies a larger piece, its row must
    // grow too, or the test goes on accepting a skin that is too small.
    for (Frame f : {Frame{"skin\\kwo\\black\\msgbox_bk.bmp", 31, 29, 50, 2, 2},
                    Frame{"skin\\kwo\\black\\main.bmp", 70, 65, 50, 8, 9}}) {
        CBitmap bmp;
        ASSERT_TRUE(bmp.LoadFromAsset(f.name));
        // For msgbox_bk this is 2 * 31 + 50 = 112 pixels, and for main.bmp 2 * 70 + 50 = 190. A
        // narrower skin would make the copied pieces overlap or run past its edge.
        EXPECT_GE(bmp.Width(), 2 * f.top + f.topRight) << f.name;
        // The top band is counted twice to leave room between the top and bottom bands: 31 + 29 +
        // 31 = 91 rows for msgbox_bk, and 70 + 65 + 70 = 205 for main.bmp.
        EXPECT_GE(bmp.Height(), f.top + f.bottom + f.top) << f.name;
    }
}

TEST(Assets, EverySoundExistsAndParses) {
    for (const char* name : {"wav\\ring.wav", "wav\\callwait.wav", "wav\\accept.wav",
                             "wav\\busy.wav", "wav\\handup.wav", "wav\\reject.wav"}) {
        // Binary mode, because sample bytes that look like line ends must arrive unchanged.
        std::ifstream in(ResolvePath(name), std::ios::binary);
        // Without this check a missing file would give an empty vector and show up as a parse
        // failure, which points to the wrong cause.
        ASSERT_TRUE(in) << name;
        // The extra parentheses around the first iterator are needed: without them the compiler
        // reads the line as the declaration of a function. The default-built second iterator marks
        // the end of the stream.
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        WavData w;
        ASSERT_TRUE(ParseWav(bytes, w)) << name;
        // 8000 * 3 / 10 is 2400 samples. The multiplication has to come first, because 3 / 10 in
        // whole numbers is 0 and any file would then pass. The check catches files that parse but
        // hold next to no sound.
        EXPECT_GE(w.samples.size(), 8000u * 3 / 10) << name;  // at least 0.3 s
    }
}

// One text the program looks up, with the arguments it is formatted with. Section and key together
// identify it: user_accept_join_room_message, for one, stands in both NUVRO and VMControl, and
// each copy is checked.
struct LanguageKey {
    const char* section;
    const char* key;
    // One letter for each argument, in the order passed: "sssd" means three strings and then a
    // number. An empty string marks a text that takes no arguments.
    const char* args;  // what the callers pass when they use the text as a format
};

// When a caller gains, loses or reorders an argument, its row here and the text in each language
// have to change together. The keys are lookup names, so unusual spellings such as
// login_status_loging must match the language files letter for letter; changing one here alone
// makes the lookup miss.
const LanguageKey kKeys[] = {
    {"NUVRO", "are_you_close_all_video", ""},
    {"NUVRO", "are_you_close_screen_all_video", "d"},
    {"NUVRO", "are_you_quit_user_from_meeting", ""},
    {"NUVRO", "broadcast_audio", ""},
    {"NUVRO", "call_invite_audio_message_title", ""},
    {"NUVRO", "call_invite_message", "s"},
    {"NUVRO", "call_invite_message_title", ""},
    {"NUVRO", "call_invite_video_db_message_title", ""},
    {"NUVRO", "call_respond_message", "s"},
    {"NUVRO", "call_user_accept_message", "s"},
    {"NUVRO", "call_user_busy_message", "s"},
    {"NUVRO", "call_user_bye_message", "s"},
    {"NUVRO", "call_user_quit_session_message", "ss"},
    {"NUVRO", "call_user_quit_session_message2", "s"},
    {"NUVRO", "call_user_reject_message", "s"},
    {"NUVRO", "call_window_title", ""},
    {"NUVRO", "camera", ""},
    {"NUVRO", "close_screen", ""},
    {"NUVRO", "close_video", ""},
    {"NUVRO", "close_window_title", ""},
    {"NUVRO", "close_window_user_channel_sure_operation", ""},
    {"NUVRO", "find_new_version", ""},
    {"NUVRO", "h323_add", ""},
    {"NUVRO", "h323_edit", ""},
    {"NUVRO", "h323_gateway", ""},
    {"NUVRO", "h323_type_cisco", ""},
    {"NUVRO", "h323_type_huawei", ""},
    {"NUVRO", "h323_type_polycom", ""},
    {"NUVRO", "h323_type_xelt", ""},
    {"NUVRO", "h323_type_zte", ""},
    {"NUVRO", "input_group_title", ""},
    {"NUVRO", "input_message_title", ""},
    {"NUVRO", "input_password_title", ""},
    {"NUVRO", "invite_joing_meeting", ""},
    {"NUVRO", "invite_user_join_room_message", "ss"},
    {"NUVRO", "local_vtdu", ""},
    {"NUVRO", "login_event_account_disable", ""},
    {"NUVRO", "login_event_account_pending", ""},
    {"NUVRO", "login_event_data_invalid", ""},
    {"NUVRO", "login_event_db_error", ""},
    {"NUVRO", "login_event_error", ""},
    {"NUVRO", "login_event_has_user", ""},
    {"NUVRO", "login_event_login_time_out", ""},
    {"NUVRO", "login_event_loging_on_other", ""},
    {"NUVRO", "login_event_max_user", ""},
    {"NUVRO", "login_event_no_popedom", ""},
    {"NUVRO", "login_event_no_room", ""},
    {"NUVRO", "login_event_no_user", ""},
    {"NUVRO", "login_event_password_invalid", ""},
    {"NUVRO", "login_event_product_diff", ""},
    {"NUVRO", "login_event_server_offline", ""},
    {"NUVRO", "login_event_user_type_error", ""},
    {"NUVRO", "login_room_message", "sssd"},
    {"NUVRO", "login_status_failed", ""},
    {"NUVRO", "login_status_loging", ""},
    {"NUVRO", "login_status_successed", ""},
    {"NUVRO", "login_status_waiting", ""},
    {"NUVRO", "login_window_message_1", ""},
    {"NUVRO", "login_window_message_2", ""},
    {"NUVRO", "login_window_message_3", ""},
    {"NUVRO", "login_window_message_4", ""},
    {"NUVRO", "main_bottom_btn_audio_manager", ""},
    {"NUVRO", "main_bottom_btn_broadcast", ""},
    {"NUVRO", "main_bottom_btn_call", ""},
    {"NUVRO", "main_bottom_btn_class", ""},
    {"NUVRO", "main_bottom_btn_exit", ""},
    {"NUVRO", "main_bottom_btn_exit_meeting", ""},
    {"NUVRO", "main_bottom_btn_exit_session", ""},
    {"NUVRO", "main_bottom_btn_log", ""},
    {"NUVRO", "main_bottom_btn_login2", ""},
    {"NUVRO", "main_bottom_btn_meeting_list", ""},
    {"NUVRO", "main_bottom_btn_meeting_manager", ""},
    {"NUVRO", "main_bottom_btn_meeting_user_control", "s"},
    {"NUVRO", "main_bottom_btn_net_test", ""},
    {"NUVRO", "main_bottom_btn_playback", ""},
    {"NUVRO", "main_bottom_btn_screen", ""},
    {"NUVRO", "main_bottom_btn_setting", ""},
    {"NUVRO", "main_bottom_btn_video_manager", ""},
    {"NUVRO", "main_bottom_btn_view_picture", ""},
    {"NUVRO", "main_bottom_btn_vwl_setting", ""},
    {"NUVRO", "main_recent_column_caller", ""},
    {"NUVRO", "main_user_audio", ""},
    {"NUVRO", "main_user_call", ""},
    {"NUVRO", "main_user_call_accept", ""},
    {"NUVRO", "main_user_call_reject", ""},
    {"NUVRO", "main_user_cancel_call", ""},
    {"NUVRO", "main_user_close", ""},
    {"NUVRO", "main_user_control", ""},
    {"NUVRO", "main_user_mute", ""},
    {"NUVRO", "main_user_open", ""},
    {"NUVRO", "main_user_speech", ""},
    {"NUVRO", "main_user_start_broadcast", ""},
    {"NUVRO", "main_user_stop_broadcast", ""},
    {"NUVRO", "main_user_stop_speech", ""},
    {"NUVRO", "meeting_av_channel", ""},
    {"NUVRO", "meeting_list_column_room_createtime", ""},
    {"NUVRO", "meeting_list_column_room_host", ""},
    {"NUVRO", "meeting_list_column_room_id", ""},
    {"NUVRO", "meeting_list_column_room_mcu", ""},
    {"NUVRO", "meeting_list_column_room_name", ""},
    {"NUVRO", "meeting_list_column_room_password", ""},
    {"NUVRO", "meeting_list_column_room_type", ""},
    {"NUVRO", "meeting_list_column_room_user", ""},
    {"NUVRO", "meeting_list_title", ""},
    {"NUVRO", "meeting_screen", ""},
    {"NUVRO", "meeting_screen_index", ""},
    {"NUVRO", "meeting_screen_main", ""},
    {"NUVRO", "meeting_user_type_attendee", ""},
    {"NUVRO", "meeting_user_type_auditor", ""},
    {"NUVRO", "meeting_user_type_controller", ""},
    {"NUVRO", "meeting_user_type_host", ""},
    {"NUVRO", "message_break", ""},
    {"NUVRO", "message_window_cancel", ""},
    {"NUVRO", "message_window_ok", ""},
    {"NUVRO", "message_window_sure_operation", ""},
    {"NUVRO", "move_video_to_title", ""},
    {"NUVRO", "my_screen", ""},
    {"NUVRO", "no_join_meeting_when_talking", ""},
    {"NUVRO", "no_right_operation", ""},
    {"NUVRO", "no_user_channel", ""},
    {"NUVRO", "nuvro_status_talking", ""},
    {"NUVRO", "open_chanel_failed", "dd"},
    {"NUVRO", "open_chanel_failed_title", ""},
    {"NUVRO", "open_chanel_timeout", "d"},
    {"NUVRO", "open_screen", ""},
    {"NUVRO", "open_video", ""},
    {"NUVRO", "ptz_address", ""},
    {"NUVRO", "ptz_bspeed", ""},
    {"NUVRO", "ptz_com", ""},
    {"NUVRO", "ptz_type", ""},
    {"NUVRO", "quit_my_session", ""},
    {"NUVRO", "quit_room_message", ""},
    {"NUVRO", "quit_window_logoff", ""},
    {"NUVRO", "register_info", ""},
    {"NUVRO", "register_over_title", ""},
    {"NUVRO", "register_start", ""},
    {"NUVRO", "register_status", "dd"},
    {"NUVRO", "register_stop", ""},
    {"NUVRO", "register_time", ""},
    {"NUVRO", "register_title", ""},
    {"NUVRO", "register_user", ""},
    {"NUVRO", "remote_audio_setting", ""},
    {"NUVRO", "remote_video_setting", ""},
    {"NUVRO", "room_type_class", ""},
    {"NUVRO", "room_type_hz", ""},
    {"NUVRO", "room_type_meeting", ""},
    {"NUVRO", "room_type_sx", ""},
    {"NUVRO", "screen_kbps_1", ""},
    {"NUVRO", "screen_kbps_2", ""},
    {"NUVRO", "screen_kbps_3", ""},
    {"NUVRO", "setting_audio_disable", ""},
    {"NUVRO", "setting_audio_in_title", ""},
    {"NUVRO", "setting_audio_start", ""},
    {"NUVRO", "setting_audio_stop", ""},
    {"NUVRO", "setting_ipc_main_steamtype", ""},
    {"NUVRO", "setting_ipc_sub_steamtype", ""},
    {"NUVRO", "setting_ipc_title", ""},
    {"NUVRO", "setting_video_capture_title", ""},
    {"NUVRO", "setting_video_start", ""},
    {"NUVRO", "setting_video_stop", ""},
    {"NUVRO", "setting_window_audio", ""},
    {"NUVRO", "setting_window_general", ""},
    {"NUVRO", "setting_window_network", ""},
    {"NUVRO", "setting_window_system_info", ""},
    {"NUVRO", "setting_window_video", ""},
    {"NUVRO", "show_in_onescreen", ""},
    {"NUVRO", "start_broadcast_audio", ""},
    {"NUVRO", "start_talk_is_error", "d"},
    {"NUVRO", "start_talk_is_ok", ""},
    {"NUVRO", "stop_broadcast_audio", ""},
    {"NUVRO", "system_default_name", ""},
    {"NUVRO", "system_name", ""},
    {"NUVRO", "talk_msg_title", ""},
    {"NUVRO", "tree_type_call", ""},
    {"NUVRO", "tree_type_meeting", ""},
    {"NUVRO", "tree_type_monitor", ""},
    {"NUVRO", "tree_type_recent", ""},
    {"NUVRO", "tree_type_user", ""},
    {"NUVRO", "user_accept_join_room_message", "s"},
    {"NUVRO", "user_already_calling_message", "s"},
    {"NUVRO", "user_already_join_room_message", "s"},
    {"NUVRO", "user_reject_join_room_message", "s"},
    {"NUVRO", "video_loading", ""},
    {"NUVRO", "video_window_control", "sd"},
    {"NUVRO", "video_window_info", "sd"},
    {"NUVRO", "vote_over_title", ""},
    {"NUVRO", "vote_start", ""},
    {"NUVRO", "vote_status", "ddd"},
    {"NUVRO", "vote_stop", ""},
    {"NUVRO", "vote_title", ""},
    {"NUVRO", "vwl_setting_16_9", "d"},
    {"NUVRO", "vwl_setting_2_16_9", ""},
    {"NUVRO", "vwl_setting_2_4_3", ""},
    {"NUVRO", "vwl_setting_4_3", "d"},
    {"NUVRO", "vwl_setting_title", ""},
    {"NUVRO", "vwl_window_control_fullscreen", ""},
    {"NUVRO", "vwl_window_control_quit", ""},
    {"NUVRO", "window_no_video", ""},
    {"NUVRO", "you_in_room_message", ""},
    {"NUVRO", "you_quit_meeting_by_user", "s"},
    {"NUVRO", "you_recv_broadcasting_audio", "s"},
    {"NUVRO", "you_recv_broadcasting_audio_is_error", "s"},
    {"VMControl", "user_accept_join_room_message", "s"},
    {"VMControl", "user_reject_join_room_message", "s"},
    {"VMControl", "user_already_join_room_message", "s"},
    {"VMControl", "user_already_calling_message", "s"},
};

TEST(Assets, EveryLanguageKeyExistsInEveryLanguageWithItsCallersFormat) {
    // The languages come from the program's own list, so a language added there is checked against
    // the whole table without a change here.
    for (int lang = 0; lang < GetLanguageCount(); ++lang) {
        // The temporary string lives until the end of this full statement, so the pointer from
        // c_str() stays valid throughout the ResolvePath call.
        const std::string file =
            ResolvePath((std::string("lang\\") + GetLanguageFileName(lang)).c_str());
        for (const LanguageKey& k : kKeys) {
            // The default is a single control byte that no real text would consist of. It keeps a
            // missing key apart from a key with an empty value, which an empty default would blur.
            const std::string text = IniReadString(file, k.section, k.key, "\x01");
            // A missing key ends the whole test here, so later keys and languages go unreported
            // until it is added. The checks after it record their failure and go on.
            ASSERT_NE(text, "\x01") << GetLanguageFileName(lang) << ": " << k.key;
            // A key that is present but has no value would leave a blank label or message, so it
            // counts as a failure of its own.
            EXPECT_FALSE(text.empty()) << GetLanguageFileName(lang) << ": " << k.key;
            // A translation can break a format while still reading well. With printf-style
            // formatting, a conversion that has no matching argument reads something the caller
            // did not pass, and a number taken as a string is used as a pointer. Comparing each
            // text with its row finds this before a caller uses it.
            EXPECT_TRUE(LanguageFormatMatches(text.c_str(), k.args))
                << GetLanguageFileName(lang) << ": " << k.key << " = " << text;
            // Every text must reach the ANSI code page whole.
            EXPECT_EQ(AnsiToUtf8String(Utf8ToAnsiString(text)), text)
                << GetLanguageFileName(lang) << ": " << k.key;
        }
    }
}

}  // namespace
