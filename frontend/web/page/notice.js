// The notice over the screen: the page's messages and their buttons (Start
// again, OK); and in the bar, beside the screen it never covers, the
// progress of a magazine's files while they come.
'use strict';

function folioNotice() {
  const notice = document.getElementById('notice');
  const noticeText = document.getElementById('notice-text');
  const arrival = document.getElementById('arrival');
  const progress = document.getElementById('progress');
  const progressBytes = document.getElementById('progress-bytes');
  const restart = document.getElementById('restart');
  const dismiss = document.getElementById('dismiss');

  function showNotice(text, { error = false, restartable = false, dismissable = false } = {}) {
    noticeText.textContent = text;
    notice.classList.toggle('error', error);
    restart.hidden = !restartable;
    dismiss.hidden = !dismissable;
    arrival.hidden = true;
    notice.hidden = false;
    // The keyboard goes on from the notice's button, not from a screen that has ended.
    if (restartable) restart.focus();
  }
  function hideNotice() { notice.hidden = true; }
  dismiss.addEventListener('click', hideNotice);
  // Shown until every byte has come.
  function showProgress(done, total) {
    progress.max = total;
    progress.value = Math.min(done, total);
    const kb = (bytes) => Math.ceil(bytes / 1024).toLocaleString('en');
    progressBytes.textContent = `${kb(done)} of ${kb(total)} KB`;
    arrival.hidden = done >= total;
  }
  function onRestart(listener) { restart.addEventListener('click', listener); }

  return { showNotice, hideNotice, showProgress, onRestart };
}
