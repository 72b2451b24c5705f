// The notice over the screen: the page's messages, a load's progress, and
// their buttons (Start again, OK).
'use strict';

function folioNotice() {
  const notice = document.getElementById('notice');
  const noticeText = document.getElementById('notice-text');
  const progress = document.getElementById('progress');
  const progressBytes = document.getElementById('progress-bytes');
  const restart = document.getElementById('restart');
  const dismiss = document.getElementById('dismiss');

  function showNotice(text, { error = false, restartable = false, dismissable = false } = {}) {
    noticeText.textContent = text;
    notice.classList.toggle('error', error);
    restart.hidden = !restartable;
    dismiss.hidden = !dismissable;
    progress.hidden = true;
    progressBytes.hidden = true;
    notice.hidden = false;
    // The keyboard goes on from the notice's button, not from a screen that has ended.
    if (restartable) restart.focus();
  }
  function hideNotice() { notice.hidden = true; }
  dismiss.addEventListener('click', hideNotice);
  function showProgress(done, total) {
    progress.hidden = false;
    progress.max = total;
    progress.value = done;
    const kb = (bytes) => Math.ceil(bytes / 1024).toLocaleString('en');
    progressBytes.textContent = `${kb(done)} of ${kb(total)} KB`;
    progressBytes.hidden = false;
  }
  function onRestart(listener) { restart.addEventListener('click', listener); }

  return { showNotice, hideNotice, showProgress, onRestart };
}
