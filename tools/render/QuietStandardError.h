#pragma once

/** libmpg123 prints its warnings about damaged MP3 streams straight to standard error; they
    are silenced while it decodes, so a refusal stays one line. Files decoded on several threads
    at once share one silence: the first to begin it saves standard error, the last to end it
    puts it back. (korva-render's own lines go to a copy of standard error made at its start,
    which no silence reaches.) */
class QuietStandardError
{
public:
    explicit QuietStandardError (bool active);
    ~QuietStandardError();

    QuietStandardError (const QuietStandardError&) = delete;
    QuietStandardError& operator= (const QuietStandardError&) = delete;

private:
    bool engaged;
};
