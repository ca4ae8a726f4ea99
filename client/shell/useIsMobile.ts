import { useEffect, useState } from 'react';

/** Windows narrower than this get the mobile arrangement. */
export const MOBILE_BELOW_PX = 768;

const isMobileWidth = () => window.innerWidth < MOBILE_BELOW_PX;

/** Whether the window is narrow, read at mount and again at every resize. */
export function useIsMobile(): boolean {
  const [mobile, setMobile] = useState(isMobileWidth);
  useEffect(() => {
    const onResize = () => {
      setMobile(isMobileWidth());
    };
    window.addEventListener('resize', onResize);
    return () => {
      window.removeEventListener('resize', onResize);
    };
  }, []);
  return mobile;
}
