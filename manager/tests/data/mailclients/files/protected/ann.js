// Netscape User Preferences
// This is a generated file!
user_pref("browser.startup.homepage", "http://home.example/");
user_pref("mail.identity.username", "Ann Example");
user_pref("mail.identity.useremail", "ann@ann.example");
user_pref("mail.identity.reply_to", "reply@ann.example");
user_pref("network.hosts.smtp_server", "127.0.2.19");
user_pref("network.hosts.pop_server", "127.0.2.18");
user_pref("network.hosts.imap_servers", "127.0.2.20")
user_pref("mail.imap_sentmail_path", "IMAP://127.0.2.20")
user_pref("mail.imap.server.127.0.2.20.userName", "ann");
user_pref("mail.imap.server.127.0.2.20.namespace.personal", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
user_pref("mail.imap.server.imap.xy.userName", "other");
user_pref("mail.imap.root_dir", "/home/ann/imap");
