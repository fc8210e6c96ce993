user_pref("browser.startup", 1);
